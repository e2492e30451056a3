# Files of src/run
target_sources(korvalt_core PRIVATE
    run/fanoutqueue.cpp run/fanoutqueue.h
    run/fanoutsettings.cpp run/fanoutsettings.h
)
