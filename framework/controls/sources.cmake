target_sources(framework PRIVATE
  controls/TControl.h controls/TControl.cpp
  controls/FocusTracker.h controls/FocusTracker.cpp
  controls/TForm.h controls/TForm.cpp
  controls/TApplication.h controls/TApplication.cpp
  controls/TEdit.h controls/TEdit.cpp
  controls/TRadioButton.h controls/TRadioButton.cpp
  controls/TSpinEdit.h controls/TSpinEdit.cpp
  controls/TButtonFlat.h controls/TButtonFlat.cpp controls/TBtnPesquisa.cpp
  controls/TDateEditPlus.h controls/TDateEditPlus.cpp
  controls/ScreenFit.h controls/ScreenFit.cpp
)
