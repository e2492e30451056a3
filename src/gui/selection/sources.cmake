# Files of src/gui/selection
target_sources(korvalt_gui PRIVATE
    gui/selection/searchfieldspanel.cpp gui/selection/searchfieldspanel.h
    gui/selection/siteselection.cpp gui/selection/siteselection.h
)
