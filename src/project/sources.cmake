# Files of src/project: New/Open/Save questions and file dialogs, next to the main window
target_sources(korvalt_gui PRIVATE
    project/projecthooks.h
    project/projectlifecycle.cpp project/projectlifecycle.h
)
