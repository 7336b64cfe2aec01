# Sources that keep a translation unit of their own in a unity build (see TENVARO_UNITY_BUILD): files that define
# a name of their own (a helper, a constant, a type in an unnamed namespace or static) that another file of the
# same target defines as well. A batch is one translation unit, so two such definitions in one batch clash, or,
# worse, two helpers of the same name and different parameters silently become overloads of each other. A new file
# that clashes is either added here or given names of its own.
# tenvaro_unity_alone(DIRECTORY dir FILES f...): dir is the folder whose CMakeLists.txt adds the target, the
# files are given from the project's root.
function(tenvaro_unity_alone)
  cmake_parse_arguments(U "" "DIRECTORY" "FILES" ${ARGN})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${U_DIRECTORY}/CMakeLists.txt)
    return()
  endif()
  # The tests' and the benchmarks' folders are not read when they are not built.
  if((U_DIRECTORY MATCHES "^tests(/|$)" AND NOT TENVARO_BUILD_TESTS) OR
     (U_DIRECTORY MATCHES "^bench(/|$)" AND NOT TENVARO_BUILD_BENCH))
    return()
  endif()
  set(files)
  foreach(f IN LISTS U_FILES)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${f})
      list(APPEND files ${PROJECT_SOURCE_DIR}/${f})
    endif()
  endforeach()
  if(files)
    set_source_files_properties(${files} DIRECTORY ${PROJECT_SOURCE_DIR}/${U_DIRECTORY}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

if(NOT TENVARO_UNITY_BUILD)
  return()
endif()

tenvaro_unity_alone(DIRECTORY address FILES
  address/AdrEdit.cpp
  address/AdrNewDlg.cpp
  address/AdrPM.cpp
  address/AdrSearch.cpp)
tenvaro_unity_alone(DIRECTORY catalogue FILES
  catalogue/KatCommands.cpp
  catalogue/KatDialogs.cpp
  catalogue/KatSearch.cpp
  catalogue/KatViews.cpp
  catalogue/MmdPM.cpp
  catalogue/zanKatalog.cpp)
tenvaro_unity_alone(DIRECTORY comm/Utils FILES
  comm/Utils/DaoUtils.cpp)
tenvaro_unity_alone(DIRECTORY exchange FILES
  exchange/formats/ExcelIO.cpp
  exchange/formats/GaebData.cpp
  exchange/formats/GaebIO.cpp
  exchange/formats/GaebReader.cpp
  exchange/formats/TextBookIO.cpp
  exchange/formats/TextExport.cpp
  exchange/formats/UglExport.cpp
  exchange/model/Travex.cpp)
tenvaro_unity_alone(DIRECTORY exchange/ui FILES
  exchange/ui/ExcelExportPages.cpp)
tenvaro_unity_alone(DIRECTORY lv/app FILES
  lv/app/DlgOfferEvaluation.cpp
  lv/app/LVNewNode.cpp
  lv/app/OnlineUpdateStart.cpp
  lv/app/PSBieterDlg.cpp
  lv/app/SetupPages.cpp)
tenvaro_unity_alone(DIRECTORY lv/data FILES
  lv/data/LVExchangeImport.cpp
  lv/data/LVOldFormat.cpp
  lv/data/LVPersistanceManager.cpp
  lv/data/LVStructureTree.cpp
  lv/data/LVTenderers.cpp
  lv/data/LvComparisonText.cpp
  lv/data/LvPositionText.cpp
  lv/data/LvSchema.cpp
  lv/data/PMCalculator.cpp
  lv/data/PMStructureDependencies.cpp
  lv/data/PMStructureInsert.cpp
  lv/data/PMStructurePrintRows.cpp
  lv/data/PMStructureSums.cpp
  lv/data/PMTendererCalc.cpp
  lv/data/PosReference.cpp)
tenvaro_unity_alone(DIRECTORY lv/editor FILES
  lv/editor/DlgSAPLogin.cpp
  lv/editor/LVSapRebateDefaults.cpp)
tenvaro_unity_alone(DIRECTORY lv/print FILES
  lv/print/LVPrintBuilders.cpp
  lv/print/LVPrintDlg.cpp
  lv/print/LVPrintRun.cpp)
tenvaro_unity_alone(DIRECTORY lv/projects FILES
  lv/projects/OfferEvaluator.cpp)
tenvaro_unity_alone(DIRECTORY lv/sap FILES
  lv/sap/LVSapQuery.cpp)
tenvaro_unity_alone(DIRECTORY material FILES
  material/store/ArtikelSet.cpp
  material/store/BdhRadiator.cpp
  material/store/MatScript.cpp
  material/store/MmdDataSets.cpp
  material/store/MmdLock.cpp
  material/store/MmdValues.cpp
  material/vdi/VdiAccess.cpp
  material/vdi/VdiImport.cpp)
tenvaro_unity_alone(DIRECTORY platform/afxui FILES
  platform/afxui/CListBox.cpp
  platform/afxui/CListCtrl.cpp)
tenvaro_unity_alone(DIRECTORY platform/hollix FILES
  platform/hollix/LocalizedNames.cpp
  platform/hollix/ZanStrUtil.cpp)
tenvaro_unity_alone(DIRECTORY platform/win32 FILES
  platform/win32/RegistryStore.cpp)
tenvaro_unity_alone(DIRECTORY setup FILES
  setup/SetupData.cpp)
tenvaro_unity_alone(DIRECTORY tests/exchange/formats FILES
  tests/exchange/formats/GaebReadFileTest.cpp
  tests/exchange/formats/GaebReaderTest.cpp)
tenvaro_unity_alone(DIRECTORY tests/exchange/ui FILES
  tests/exchange/ui/ExchangeChoiceTest.cpp)
tenvaro_unity_alone(DIRECTORY tests/lv/data FILES
  tests/lv/data/lv_sharing_test.cpp)
tenvaro_unity_alone(DIRECTORY tests/lv/editor FILES
  tests/lv/editor/article_xsession_test.cpp
  tests/lv/editor/longtext_xsession_test.cpp
  tests/lv/editor/round_xsession_test.cpp
  tests/lv/editor/xsession_test.cpp)
tenvaro_unity_alone(DIRECTORY tests/material/vdi FILES
  tests/material/vdi/VdiFixtureTest.cpp
  tests/material/vdi/VdiImportTest.cpp
  tests/material/vdi/VdiLanguageTest.cpp
  tests/material/vdi/VdiStepperTest.cpp
  tests/material/vdi/VdiStoreTest.cpp)
tenvaro_unity_alone(DIRECTORY tests/platform/afxui FILES
  tests/platform/afxui/grid_owner_test.cpp
  tests/platform/afxui/rtf_office_test.cpp)
tenvaro_unity_alone(DIRECTORY tests/platform/hollix FILES
  tests/platform/hollix/archive_test.cpp)
tenvaro_unity_alone(DIRECTORY tests/platform/win32 FILES
  tests/platform/win32/latebinding_test.cpp)
tenvaro_unity_alone(DIRECTORY tests/uiext FILES
  tests/uiext/stdout_test.cpp
  tests/uiext/tabwnd_test.cpp)
tenvaro_unity_alone(DIRECTORY tests/updater FILES
  tests/updater/update_check_test.cpp
  tests/updater/update_session_test.cpp)
tenvaro_unity_alone(DIRECTORY tests/updater/ui FILES
  tests/updater/ui/windows_test.cpp)
tenvaro_unity_alone(DIRECTORY updater FILES
  updater/PackageInstaller.cpp)
tenvaro_unity_alone(DIRECTORY updater/ui FILES
  updater/ui/ExtProgressCtrl.cpp)
tenvaro_unity_alone(DIRECTORY tests/lv/print FILES
  tests/lv/print/din276_print_test.cpp)
tenvaro_unity_alone(DIRECTORY tests/platform/afx FILES
  tests/platform/afx/file_safe_test.cpp)
