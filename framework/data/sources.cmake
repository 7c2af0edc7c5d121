target_sources(framework PRIVATE
  data/SqlText.h data/SqlText.cpp
  data/ReadOnlySql.h data/ReadOnlySql.cpp
  data/TParams.h data/TParams.cpp
  data/TDataSource.h
  data/TADOIBQuery.h data/TADOIBQuery.cpp
  data/DBGeral.h data/DBGeral.cpp
  data/ProductData.h data/ProductData.cpp
)

# SQLite's own API registers the functions the queries need on each connection.
find_package(SQLite3 REQUIRED)
target_link_libraries(framework PRIVATE SQLite::SQLite3)
