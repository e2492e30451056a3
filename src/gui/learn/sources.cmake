# Files of src/gui/learn
target_sources(korvalt_gui PRIVATE
    gui/learn/addweb.cpp gui/learn/addweb.h
    gui/learn/addwebsitehost.cpp gui/learn/addwebsitehost.h
    gui/learn/backgroundchecks.cpp gui/learn/backgroundchecks.h
    gui/learn/addwebsiteui.cpp gui/learn/addwebsiteui.h
    gui/learn/keywordgrid.cpp gui/learn/keywordgrid.h
    gui/learn/learningsession.cpp gui/learn/learningsession.h
    gui/learn/searchdescriptionoffer.cpp gui/learn/searchdescriptionoffer.h
)
