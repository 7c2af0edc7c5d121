target_sources(framework_core PRIVATE
  FrameworkExport.h
  core/Errors.h core/ErrorDetail.cpp
  core/Consiste.h core/Consiste.cpp
  core/Weeks.cpp
  core/DateTime.h core/DateTime.cpp
  core/TMessages.h core/TMessages.cpp
  core/TDBPicture.h core/TDBPicture.cpp
  core/Lumeris.h core/Lumeris.cpp
  core/ListFormat.h core/ListFormat.cpp
  core/SearchText.h core/SearchText.cpp
  core/SafeFile.h core/SafeFile.cpp
  core/SecretFile.h core/SecretFile.cpp
  core/FilterVariants.h core/FilterVariants.cpp
  core/SharedTrust.h core/SharedTrust.cpp
  core/PooledThreads.h core/PooledThreads.cpp core/WorkerThread.h core/WorkerThread.cpp
)
