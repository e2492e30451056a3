# Files of src/gui/web
target_sources(korvalt_gui PRIVATE
    gui/web/browser.h
    gui/web/browserprofile.cpp gui/web/browserprofile.h
    gui/web/formcapture.cpp gui/web/formcapture.h
    gui/web/keychainsecretstore.cpp gui/web/keychainsecretstore.h
    gui/web/loadoutcome.cpp gui/web/loadoutcome.h
    gui/web/pagesettling.cpp gui/web/pagesettling.h
    gui/web/replaywaycheck.cpp gui/web/replaywaycheck.h
    gui/web/secretstore.h
    gui/web/sitesearch.cpp gui/web/sitesearch.h
    gui/web/typingplayer.cpp gui/web/typingplayer.h
    gui/web/webenginebrowser.cpp gui/web/webenginebrowser.h
)
