# Files of src/core/run
target_sources(korvalt_core PRIVATE
    core/run/fanoutqueue.cpp core/run/fanoutqueue.h
    core/run/fanoutsettings.cpp core/run/fanoutsettings.h
)
