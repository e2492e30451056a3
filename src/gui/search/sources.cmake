# Files of src/gui/search
target_sources(korvalt_gui PRIVATE
    gui/search/resultspane.cpp gui/search/resultspane.h gui/search/resultspanemodes.cpp
    gui/search/searchedsiteentries.cpp gui/search/searchedsiteentries.h
    gui/search/resultstable.cpp gui/search/resultstable.h
    gui/search/searchrun.cpp gui/search/searchrun.h
)
