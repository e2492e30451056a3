# Files of src/core/recipe
target_sources(korvalt_core PRIVATE
    core/recipe/charsetencoding.cpp core/recipe/charsetencoding.h
    core/recipe/formencoding.cpp core/recipe/formencoding.h
    core/recipe/formentries.cpp core/recipe/formentries.h
    core/recipe/launchpage.cpp core/recipe/launchpage.h
    core/recipe/learner.cpp core/recipe/learner.h
    core/recipe/loginpassword.cpp core/recipe/loginpassword.h
    core/recipe/recipedescription.cpp core/recipe/recipedescription.h
    core/recipe/requestbuilder.cpp core/recipe/requestbuilder.h
    core/recipe/resultcheck.cpp core/recipe/resultcheck.h
    core/recipe/siterecipe.cpp core/recipe/siterecipe.h
    core/recipe/typingrecord.cpp core/recipe/typingrecord.h
    core/recipe/webaddress.cpp core/recipe/webaddress.h
)
