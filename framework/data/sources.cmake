target_sources(framework PRIVATE
  data/TParams.h data/TParams.cpp
  data/TDataSource.h
  data/TADOIBQuery.h data/TADOIBQuery.cpp
  data/DBGeral.h data/DBGeral.cpp
  data/ProductData.h data/ProductData.cpp
  data/SqlFetch.h data/SqlFetch.cpp
)

# SQLite's own API registers the functions the queries need on each connection.
find_package(SQLite3 REQUIRED)
target_link_libraries(framework PRIVATE SQLite::SQLite3)
