# Files of src/search
target_sources(korvalt_core PRIVATE
    search/requestbuilder.cpp search/requestbuilder.h
)
target_sources(korvalt_gui PRIVATE
    search/searchrun.cpp search/searchrun.h
    search/sitetester.cpp search/sitetester.h
    search/sitetesting.cpp search/sitetesting.h
    search/pagesettling.cpp search/pagesettling.h
    search/sitesearch.cpp search/sitesearch.h
    search/resultspane.cpp search/resultspane.h
    search/searchedsiteentries.cpp search/searchedsiteentries.h
    search/replaywaycheck.cpp search/replaywaycheck.h
)
