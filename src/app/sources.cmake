# Files of src/app
target_sources(korvalt_gui PRIVATE
    app/application.cpp app/application.h
    app/instancechannel.cpp app/instancechannel.h
)
