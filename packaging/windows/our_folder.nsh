; Which folder the installer may write into: one that does not exist yet, an
; empty one, or one that holds kt17-updater already. Anything else belongs to
; someone else: writing there could replace another program's files, and the
; uninstall would then remove them.

; $EarlierUninstaller := the uninstaller that the installer's earlier
; versions put into $INSTDIR under the common name uninstall.exe, when the
; user's uninstall entry names it; else "".
Var EarlierUninstaller
Function FindEarlierUninstaller
  Push $0
  StrCpy $EarlierUninstaller ""
  ReadRegStr $0 HKCU "${KT17_UNINSTALL_KEY}" "UninstallString"
  ${If} $0 == '"$INSTDIR\uninstall.exe"'
  ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    StrCpy $EarlierUninstaller "$INSTDIR\uninstall.exe"
  ${EndIf}
  Pop $0
FunctionEnd

; $0 := 1 when $INSTDIR is a folder kt17-updater may be installed into, else 0.
Function FolderIsOurs
  Push $1
  Push $2
  StrCpy $0 1
  Call FindEarlierUninstaller
  ${IfNot} ${FileExists} "$INSTDIR\${KT17_UNINSTALLER}"
  ${AndIf} $EarlierUninstaller == ""
    ClearErrors
    FindFirst $1 $2 "$INSTDIR\*"
    ${DoUntil} ${Errors}
      ${If} $2 != "."
      ${AndIf} $2 != ".."
        StrCpy $0 0
        ${ExitDo}
      ${EndIf}
      FindNext $1 $2
    ${Loop}
    FindClose $1
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

!define KT17_FOREIGN_FOLDER "Папка$\r$\n$INSTDIR$\r$\nне пуста, и kt17-updater в ней не установлен. Выберите пустую папку или ту, в которую kt17-updater уже установлен."

; On the directory page: a foreign folder keeps the user there.
Function DirectoryLeave
  Push $0
  Call FolderIsOurs
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "${KT17_FOREIGN_FOLDER}"
    Pop $0
    Abort
  ${EndIf}
  Pop $0
FunctionEnd

; Before anything is written (and in a silent run, where no page asks): a
; foreign folder ends the installation with exit code 2, nothing changed.
Function RequireOurFolder
  Push $0
  Call FolderIsOurs
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONSTOP "${KT17_FOREIGN_FOLDER}" /SD IDOK
    DetailPrint "Папка не пуста и не наша: ничего не изменено"
    SetErrorLevel 2
    Abort
  ${EndIf}
  Pop $0
FunctionEnd
