target_sources(framework_ui PRIVATE
  ui/controls/ScreenFit.h ui/controls/ScreenFit.cpp
  ui/controls/TControl.h ui/controls/TControl.cpp ui/controls/FocusTracker.h ui/controls/FocusTracker.cpp
  ui/controls/TForm.h ui/controls/TForm.cpp ui/controls/TApplication.h ui/controls/TApplication.cpp
  ui/controls/TEdit.h ui/controls/TEdit.cpp ui/controls/TRadioButton.h ui/controls/TRadioButton.cpp
  ui/controls/TSpinEdit.h ui/controls/TSpinEdit.cpp ui/controls/TDateEditPlus.h ui/controls/TDateEditPlus.cpp
  ui/controls/TButtonFlat.h ui/controls/TButtonFlat.cpp ui/controls/TBtnPesquisa.cpp
  ui/controls/Glyphs.h ui/controls/Glyphs.cpp

  ui/dialogs/Dispatch.h ui/dialogs/Dispatch.cpp ui/dialogs/Dialogs.h ui/dialogs/Dialogs.cpp
  ui/dialogs/ValidEx.h ui/dialogs/ValidEx.cpp ui/dialogs/ListPicker.h ui/dialogs/ListPicker.cpp
  ui/dialogs/ProductLookup.h ui/dialogs/ProductLookup.cpp ui/dialogs/StatusMessages.h ui/dialogs/StatusMessages.cpp

  ui/printing/PrinterSink.h ui/printing/PrinterSink.cpp

  ui/reports/ReportActions.h ui/reports/ReportActions.cpp ui/reports/ReportPreview.h ui/reports/ReportPreview.cpp
  ui/reports/TfrmDadosGerRel.h ui/reports/TfrmDadosGerRel.cpp ui/reports/TfrmDadosGerRel.ui
  ui/reports/VariantMenu.h ui/reports/VariantMenu.cpp
  ui/reports/FilterFields.h ui/reports/FilterFields.cpp ui/reports/ListFilter.h ui/reports/ListFilter.cpp
  ui/reports/RuleCheck.h ui/reports/RulePresenter.h ui/reports/RulePresenter.cpp
  ui/reports/DeliveryActions.h ui/reports/DeliveryActions.cpp
  ui/reports/ReportDesigner.h ui/reports/ReportDesigner.cpp ui/reports/DesignCanvas.h ui/reports/DesignCanvas.cpp
  ui/reports/LivePreview.h ui/reports/LivePreview.cpp
)
