# Files of src/core/exchange
target_sources(korvalt_core PRIVATE
    core/exchange/browserengines.cpp core/exchange/browserengines.h
    core/exchange/cataloguefile.cpp core/exchange/cataloguefile.h
    core/exchange/catalogueimport.cpp core/exchange/catalogueimport.h
    core/exchange/exchangesite.cpp core/exchange/exchangesite.h
    core/exchange/opensearch.cpp core/exchange/opensearch.h
    core/exchange/searchtemplate.cpp core/exchange/searchtemplate.h
)
