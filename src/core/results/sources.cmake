# Files of src/core/results
target_sources(korvalt_core PRIVATE
    core/results/pagereading.cpp core/results/pagereading.h
    core/results/resultlinks.cpp core/results/resultlinks.h
    core/results/runreport.cpp core/results/runreport.h
    core/results/verdict.cpp core/results/verdict.h
)
