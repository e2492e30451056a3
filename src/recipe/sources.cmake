# Files of src/recipe
target_sources(korvalt_core PRIVATE
    recipe/recipedescription.cpp recipe/recipedescription.h
    recipe/siterecipe.cpp recipe/siterecipe.h
    recipe/typingrecord.cpp recipe/typingrecord.h
)
