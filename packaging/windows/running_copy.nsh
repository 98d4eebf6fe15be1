; Finding a running kt17-updater before its file is replaced or removed.
;
; The program holds a semaphore named after its own file's full path with
; every backslash turned into a forward slash, cut to 255 UTF-16 units (one
; fewer where the 255th would split a surrogate pair). The system drops the
; semaphore with the last process that holds it, so it names a copy that runs
; now. Names compare case-sensitively, so a copy started through another
; spelling of the path is found by its file instead: a program file that runs
; cannot be opened for writing. A kt17ctl.exe beside it that runs is found by
; its file the same way.
;
; Each macro defines the function for the installer ("") or the uninstaller
; ("un.").

!define KT17_SYNCHRONIZE 0x00100000

; $0 := 1 when the program in $INSTDIR runs or its file (or kt17ctl.exe's)
; cannot be written, else 0.
!macro KT17_PROGRAM_IN_USE_FUNCTION UN
Function ${UN}ProgramInUse
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $0 0
  StrCpy $1 "$INSTDIR\${KT17_EXE}"
  StrCpy $2 ""
  StrCpy $3 0
  ${Do}
    StrCpy $4 $1 1 $3
    ${IfThen} $4 == "" ${|} ${ExitDo} ${|}
    ${IfThen} $4 == "\" ${|} StrCpy $4 "/" ${|}
    StrCpy $2 "$2$4"
    IntOp $3 $3 + 1
  ${Loop}
  StrLen $3 $2
  ${If} $3 > 255
    ; Longer than a name holds: the name is one of the two cuts.
    StrCpy $1 $2 254
    System::Call 'kernel32::OpenSemaphoreW(i ${KT17_SYNCHRONIZE}, i 0, w r1) p.r4'
    ${If} $4 P<> 0
      System::Call 'kernel32::CloseHandle(p r4)'
      StrCpy $0 1
    ${EndIf}
    StrCpy $2 $2 255
  ${EndIf}
  System::Call 'kernel32::OpenSemaphoreW(i ${KT17_SYNCHRONIZE}, i 0, w r2) p.r4'
  ${If} $4 P<> 0
    System::Call 'kernel32::CloseHandle(p r4)'
    StrCpy $0 1
  ${EndIf}
  ${If} $0 == 0
  ${AndIf} ${FileExists} "$INSTDIR\${KT17_EXE}"
    ClearErrors
    FileOpen $4 "$INSTDIR\${KT17_EXE}" a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $4
    ${EndIf}
  ${EndIf}
!ifdef KT17_CTL_EXE
  ${If} $0 == 0
  ${AndIf} ${FileExists} "$INSTDIR\${KT17_CTL_EXE}"
    ClearErrors
    FileOpen $4 "$INSTDIR\${KT17_CTL_EXE}" a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $4
    ${EndIf}
  ${EndIf}
!endif
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend

; Asks to close the program while it runs; "Отмена" (the answer of a silent
; run) aborts before anything is changed, with exit code 2.
;   MESSAGE: what to tell the user
!macro KT17_REQUIRE_PROGRAM_CLOSED_FUNCTION UN MESSAGE
Function ${UN}RequireProgramClosed
  Push $0
  retry:
    Call ${UN}ProgramInUse
    StrCmp $0 0 closed
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${MESSAGE}" /SD IDCANCEL IDRETRY retry
    DetailPrint "kt17-updater запущен: ничего не изменено"
    SetErrorLevel 2
    Abort
  closed:
  Pop $0
FunctionEnd
!macroend
