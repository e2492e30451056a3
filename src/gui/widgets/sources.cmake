# Files of src/gui/widgets
target_sources(korvalt_gui PRIVATE
    gui/widgets/browsertoolbar.cpp gui/widgets/browsertoolbar.h
    gui/widgets/documentwindow.cpp gui/widgets/documentwindow.h
    gui/widgets/keyboardstate.cpp gui/widgets/keyboardstate.h
    gui/widgets/learntrequestdialog.cpp gui/widgets/learntrequestdialog.h
    gui/widgets/loginsecrets.cpp gui/widgets/loginsecrets.h
    gui/widgets/pagelauncher.cpp gui/widgets/pagelauncher.h
    gui/widgets/prompter.h
    gui/widgets/qtprompter.cpp gui/widgets/qtprompter.h
    gui/widgets/ribbon.cpp gui/widgets/ribbon.h
    gui/widgets/shellopen.cpp gui/widgets/shellopen.h
    gui/widgets/supportwindow.cpp gui/widgets/supportwindow.h
    gui/widgets/theme.cpp gui/widgets/theme.h
)
