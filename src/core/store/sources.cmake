# Files of src/core/store
target_sources(korvalt_core PRIVATE
    core/store/cataloguestore.cpp core/store/cataloguestore.h
    core/store/database.cpp core/store/database.h
    core/store/databaseerror.h
    core/store/databasemessages.h
    core/store/programfolder.cpp core/store/programfolder.h
    core/store/projectcheck.cpp core/store/projectcheck.h
    core/store/projectfiles.cpp core/store/projectfiles.h
    core/store/resulttable.cpp core/store/resulttable.h
    core/store/schema.cpp core/store/schema.h
    core/store/showntext.cpp core/store/showntext.h
    core/store/siteextras.cpp core/store/siteextras.h
    core/store/sitefilter.cpp core/store/sitefilter.h
    core/store/sitelistmodel.cpp core/store/sitelistmodel.h
    core/store/textlines.cpp core/store/textlines.h
    core/store/transaction.h
)
