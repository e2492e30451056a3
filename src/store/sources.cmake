# Files of src/store
target_sources(korvalt_core PRIVATE
    store/database.cpp store/database.h store/databaseerror.h
    store/resulttable.cpp store/resulttable.h
    store/schema.cpp store/schema.h
    store/projectfiles.cpp store/projectfiles.h
    store/projectcheck.cpp store/projectcheck.h
    store/textlines.cpp store/textlines.h
    store/formencoding.cpp store/formencoding.h
    store/programfolder.cpp store/programfolder.h
    store/cataloguestore.cpp store/cataloguestore.h
    store/databasemessages.h
    store/charsetencoding.cpp store/charsetencoding.h
    store/siteextras.cpp store/siteextras.h
    store/transaction.h
    store/webaddress.cpp store/webaddress.h
    store/formentries.cpp store/formentries.h
)
