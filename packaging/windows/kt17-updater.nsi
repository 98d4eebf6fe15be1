; The Windows installer of kt17-updater: a per-user install that needs no
; administrator rights. It puts the program and its uninstaller into the
; user's own programs folder, adds a Start-menu shortcut and the entry in the
; user's list of installed programs; the uninstaller takes all of it away and
; nothing else. Neither touches the program's file while a copy of it runs.
;   makensis -DPROGRAM=<kt17-updater.exe> -DVERSION=<x.y> -DICON=<kt17-updater.ico>
;            [-DKT17CTL=<kt17ctl.exe>] [-DPUBLISHER=<name>] [-DTEST_BUILD]
;            [-DSIGN=<command signing the file it is given>] [-DOUTFILE=<setup.exe>] kt17-updater.nsi
; KT17CTL: the command line kt17ctl.exe goes beside the program (no shortcut:
; it is run from a console, by its path).
; TEST_BUILD: the program carries the synthetic firmware image, and the
; installer says so. SIGN: the installer and the uninstaller inside it are
; signed as makensis writes them.
Unicode true
Target x86-unicode  ; 32-bit, as the program: runs on every Windows it supports
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A file that cannot be written stops the installation: it is never skipped.
AllowSkipFiles off

!ifndef PROGRAM
  !error "PROGRAM (the path of kt17-updater.exe) is not given"
!endif
!ifndef VERSION
  !error "VERSION is not given"
!endif
!ifndef ICON
  !error "ICON (the path of kt17-updater.ico) is not given"
!endif
!ifndef OUTFILE
  !define OUTFILE "kt17-updater-${VERSION}-setup.exe"
!endif
!ifndef PUBLISHER
  !define PUBLISHER "kt17-updater maintainers"
!endif

!define NAME "kt17-updater"
!define KT17_EXE "kt17-updater.exe"
!ifdef KT17CTL
  !define KT17_CTL_EXE "kt17ctl.exe"
  ; What may be running and keep its file: the program, or the command line.
  !define KT17_IN_USE "Программа ${NAME} или ${KT17_CTL_EXE}"
!else
  !define KT17_IN_USE "Программа ${NAME}"
!endif
; A name of its own: a folder may hold some other program's uninstall.exe.
!define KT17_UNINSTALLER "kt17-updater-uninstall.exe"
!define KT17_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
!ifdef TEST_BUILD
  !define KT17_TEST_NOTE "Тестовая сборка: образ прошивки не настоящий, обновление отключено"
  !define KT17_TEST_SUFFIX " (тестовая сборка)"
!else
  !define KT17_TEST_SUFFIX ""
!endif
!define DISPLAY_NAME "${NAME}${KT17_TEST_SUFFIX}"

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh
!include "running_copy.nsh"
!include "our_folder.nsh"

Name "${NAME} ${VERSION}${KT17_TEST_SUFFIX}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${KT17_UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
!ifdef TEST_BUILD
  BrandingText "${KT17_TEST_NOTE}"
!endif

!ifdef SIGN
  !finalize '"${SIGN}" "%1"' = 0
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!ifdef TEST_BUILD
  !define MUI_DIRECTORYPAGE_TEXT_TOP "${KT17_TEST_NOTE}.$\r$\n$\r$\nПрограмма будет установлена в эту папку. Чтобы выбрать другую, нажмите «Обзор…»."
!endif
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${KT17_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "&Запустить ${NAME}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${NAME} ${VERSION}${KT17_TEST_SUFFIX}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${PUBLISHER}"

!insertmacro KT17_PROGRAM_IN_USE_FUNCTION ""
!insertmacro KT17_PROGRAM_IN_USE_FUNCTION "un."
!insertmacro KT17_REQUIRE_PROGRAM_CLOSED_FUNCTION "" \
  "${KT17_IN_USE} запущена из папки$\r$\n$INSTDIR$\r$\n(или её файл занят). Закройте её и нажмите «Повтор». «Отмена» прервёт установку, ничего не изменив."
!insertmacro KT17_REQUIRE_PROGRAM_CLOSED_FUNCTION "un." \
  "${KT17_IN_USE} запущена из папки$\r$\n$INSTDIR$\r$\n(или её файл занят). Закройте её и нажмите «Повтор». «Отмена» прервёт удаление, ничего не удалив."

; Ends the step that failed: says which file it was and aborts (exit code 2).
!macro KT17_FAIL TEXT
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  DetailPrint "${TEXT}"
  SetErrorLevel 2
  Abort
!macroend

Section "${NAME}"
  SetShellVarContext current
  ; Everything that can refuse comes before the first change.
  Call RequireOurFolder
  Call RequireProgramClosed
  SetOutPath "$INSTDIR"
  File "/oname=${KT17_EXE}" "${PROGRAM}"
!ifdef KT17_CTL_EXE
  File "/oname=${KT17_CTL_EXE}" "${KT17CTL}"
!endif
  ClearErrors
  WriteUninstaller "$INSTDIR\${KT17_UNINSTALLER}"
  ${If} ${Errors}
    !insertmacro KT17_FAIL "Не удалось записать $INSTDIR\${KT17_UNINSTALLER}"
  ${EndIf}
  ${If} $EarlierUninstaller != ""
    Delete "$EarlierUninstaller"
  ${EndIf}
  ClearErrors
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${KT17_EXE}"
  ${If} ${Errors}
    !insertmacro KT17_FAIL "Не удалось создать ярлык $SMPROGRAMS\${NAME}.lnk"
  ${EndIf}
  ; The size of what this installs, in KiB.
  ${GetSize} "$INSTDIR" "/M=kt17-updater*.exe /S=0K /G=0" $0 $1 $2
!ifdef KT17_CTL_EXE
  ${GetSize} "$INSTDIR" "/M=${KT17_CTL_EXE} /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
!endif
  WriteRegStr HKCU "${KT17_UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKCU "${KT17_UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${KT17_UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${KT17_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${KT17_EXE}"
  WriteRegDWORD HKCU "${KT17_UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKCU "${KT17_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KT17_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${KT17_UNINSTALLER}"'
  WriteRegStr HKCU "${KT17_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${KT17_UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${KT17_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${KT17_UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put into this folder, the program first: while
; it cannot go, nothing goes. The entry and the shortcut go only when the
; entry is this folder's (another install elsewhere keeps its own).
Section "Uninstall"
  SetShellVarContext current
  Call un.RequireProgramClosed
  Delete "$INSTDIR\${KT17_EXE}"
  ${If} ${FileExists} "$INSTDIR\${KT17_EXE}"
    !insertmacro KT17_FAIL "Не удалось удалить $INSTDIR\${KT17_EXE}"
  ${EndIf}
!ifdef KT17_CTL_EXE
  Delete "$INSTDIR\${KT17_CTL_EXE}"
  ${If} ${FileExists} "$INSTDIR\${KT17_CTL_EXE}"
    !insertmacro KT17_FAIL "Не удалось удалить $INSTDIR\${KT17_CTL_EXE}"
  ${EndIf}
!endif
  Delete "$INSTDIR\${KT17_UNINSTALLER}"
  ${If} ${FileExists} "$INSTDIR\${KT17_UNINSTALLER}"
    !insertmacro KT17_FAIL "Не удалось удалить $INSTDIR\${KT17_UNINSTALLER}"
  ${EndIf}
  ReadRegStr $0 HKCU "${KT17_UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    Delete "$SMPROGRAMS\${NAME}.lnk"
    DeleteRegKey HKCU "${KT17_UNINSTALL_KEY}"
  ${EndIf}
  RMDir "$INSTDIR"
SectionEnd
