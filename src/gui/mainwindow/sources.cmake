# Files of src/gui/mainwindow
target_sources(korvalt_gui PRIVATE
    gui/mainwindow/appinfo.h
    gui/mainwindow/batchsearch.cpp gui/mainwindow/batchsearch.h
    gui/mainwindow/searchmain.cpp gui/mainwindow/searchmain.h
    gui/mainwindow/searchmainlayout.cpp
    gui/mainwindow/splash.cpp gui/mainwindow/splash.h
)
