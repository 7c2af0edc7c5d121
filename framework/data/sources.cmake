target_sources(framework_data PRIVATE
  data/SqlDialect.h data/SqlDialect.cpp
  data/Statement.h data/Statement.cpp
  data/StatementCalls.h data/StatementCalls.cpp
  data/LookupQuery.h data/LookupQuery.cpp
  data/SqlText.h data/SqlText.cpp
  data/SqlStatement.h data/SqlStatement.cpp
  data/ExecuteBlock.h data/ExecuteBlock.cpp
  data/SqlCountText.h data/SqlCountText.cpp
  data/SqlCatalog.h data/SqlCatalog.cpp
  data/ReadOnlySql.h data/ReadOnlySql.cpp
  data/TParams.h data/TParams.cpp
  data/TDataSource.h
  data/TADOIBQuery.h data/TADOIBQuery.cpp
  data/DBGeral.h data/DBGeral.cpp
  data/CancelHandle.h data/CancelHandle.cpp data/CancelState.h
  data/ProductData.h data/ProductData.cpp
  data/SqlFetch.h data/SqlFetch.cpp
  data/RowReader.h data/RowReader.cpp
  data/SqliteRowReader.h data/SqliteRowReader.cpp
  data/PostgresRowReader.h data/PostgresRowReader.cpp
  data/ServerError.h data/ServerError.cpp
)
