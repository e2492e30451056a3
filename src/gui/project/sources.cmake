# Files of src/gui/project
target_sources(korvalt_gui PRIVATE
    gui/project/projecthooks.h
    gui/project/projectlifecycle.cpp gui/project/projectlifecycle.h
)
