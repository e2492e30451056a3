# Files of src/gui/sites
target_sources(korvalt_gui PRIVATE
    gui/sites/categories.cpp gui/sites/categories.h
    gui/sites/editsite.cpp gui/sites/editsite.h
    gui/sites/siteediting.cpp gui/sites/siteediting.h
    gui/sites/sitetester.cpp gui/sites/sitetester.h
    gui/sites/sitetesting.cpp gui/sites/sitetesting.h
)
