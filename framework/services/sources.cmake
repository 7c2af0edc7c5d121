target_sources(framework PRIVATE
  services/Errors.h services/Errors.cpp
  services/Dialogs.h services/Dialogs.cpp
  services/Consiste.h services/Consiste.cpp
  services/Weeks.cpp
  services/DateTime.h services/DateTime.cpp
  services/TMessages.h services/TMessages.cpp
  services/TDBPicture.h services/TDBPicture.cpp
  services/Lumeris.h services/Lumeris.cpp
)
target_sources(framework PRIVATE
  services/ListPicker.h services/ListPicker.cpp
  services/ProductLookup.h services/ProductLookup.cpp
)
target_sources(framework PRIVATE services/Glyphs.h services/Glyphs.cpp)
target_sources(framework PRIVATE services/ListFormat.h services/ListFormat.cpp)
target_sources(framework PRIVATE services/SearchText.h services/SearchText.cpp)
target_sources(framework PRIVATE services/SafeFile.h services/SafeFile.cpp)
