# Files of src/ui
target_sources(korvalt_gui PRIVATE
    ui/prompter.h
    ui/qtprompter.cpp ui/qtprompter.h
    ui/shellopen.cpp ui/shellopen.h
    ui/theme.cpp ui/theme.h
    ui/ribbon.cpp ui/ribbon.h
    ui/keyboardstate.cpp ui/keyboardstate.h
)

# Embedded browser
target_sources(korvalt_gui PRIVATE
    ui/browser.h
    ui/loadoutcome.cpp ui/loadoutcome.h
    ui/browsertoolbar.cpp ui/browsertoolbar.h
    ui/browserprofile.cpp ui/browserprofile.h
    ui/webenginebrowser.cpp ui/webenginebrowser.h
    ui/formcapture.cpp ui/formcapture.h
    ui/typingplayer.cpp ui/typingplayer.h
    ui/documentwindow.cpp ui/documentwindow.h
)
