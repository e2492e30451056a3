# Files of src/gui/exchange
target_sources(korvalt_gui PRIVATE
    gui/exchange/catalogueexchange.cpp gui/exchange/catalogueexchange.h
    gui/exchange/importsites.cpp gui/exchange/importsites.h
)
