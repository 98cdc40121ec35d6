# Every removal a module makes takes the engine's removal road (RemovalPlan →
# RemovalService): a file outside the engine and the platform layer that calls the Trash
# mover, the deleter or the shredder itself fails this check, unless it is listed below
# with the reason it may.
#
#   cmake -DSOURCE_DIR=<repo>/src -P RemovalRoadCheck.cmake

set(allowed
  # The module's own mover, handed to the road as its Trash actor (tests put in theirs).
  "modules/diskspace/duplicates/DuplicateFinderViewModel.cpp"
  "modules/folders/AIDataViewModel.cpp"
  "modules/folders/MailPhotoViewModel.cpp"
  "modules/optimization/ExtensionsViewModel.cpp"
  "modules/diskspace/largefiles/LargeFilesViewModel.cpp"
  "modules/folders/ShredderViewModel.cpp"
  "modules/protection/PrivacyViewModel.cpp"
  # A privacy trace's parts (a database with its journal files) moved as one batch,
  # handed to the road as the mover of parts that go together.
  "modules/protection/TraceTrash.cpp"
  # The shredder with the clean's progress, handed to the road as its shred actor.
  "modules/smartscan/SmartScanCleanRun.cpp"
  # Quarantine moves a finding into its own store and back; it removes nothing.
  "modules/protection/QuarantineStore.cpp"
  # A program bundle lying directly in a protected application folder, which only the
  # bundle deleter may remove (its step is still carried and reported by the road).
  "modules/applications/AppUninstall.cpp"
  # The updater swaps its own installation folder.
  "settingsui/UpdateSwap.cpp"
)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.qml")
set(offenders "")
foreach(source IN LISTS sources)
  if(source MATCHES "^(engine|platform)/")
    continue()
  endif()
  file(READ "${SOURCE_DIR}/${source}" body)
  if(body MATCHES "TrashUndo::moveToTrash\\(|FileRemoval::[A-Za-z]+\\(|secureShred(InBackground)?\\(|TrashBin::shared\\(\\)\\.moveToTrash\\(")
    list(FIND allowed "${source}" index)
    if(index EQUAL -1)
      list(APPEND offenders "${source}")
    endif()
  endif()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "These files remove things without the removal road (RemovalService):\n  ${shown}")
endif()
message(STATUS "Every removal outside the allowed files takes the removal road.")
