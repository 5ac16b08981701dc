; The Windows installer of Tovarin, built by scripts/build-windows with
; makensis -DSCR=<path of tovarin.scr> -DVERSION=<x.y.z> -DOUTFILE=<path of the installer>.
;
; It installs for the user who runs it, with that user's rights only (no
; administrator, no UAC prompt): tovarin.scr goes into the user's own
; programs folder, becomes the user's screen saver, and an uninstaller is
; registered in the user's list of installed programs. /S runs it (and the
; uninstaller) silently; /NOACTIVATE installs without making Tovarin the
; user's screen saver (the finish page has the same choice); /D=<folder>
; chooses another folder and, as NSIS reads it, is the last option and runs
; to the end of the line, blanks included. A folder that cannot take
; Tovarin (one the user cannot write, a file, or a path too long for
; Windows to start a program from) is refused before anything is changed:
; the interactive setup says why and stays on its folder page, /S ends with
; exit code 2. One install at a time: an install into another folder moves
; the earlier one (its copy is removed first, the values it saved are kept).
; The uninstaller runs where it lies (_?=), so it leaves no copy of itself
; in %TEMP% and writes nothing under HKLM; it removes only what belongs to
; its own folder, and what is still in use goes at the user's next logon,
; by a command of its own folder's that opens no window.
Unicode true
Target amd64-unicode

!include LogicLib.nsh
!include WinMessages.nsh
!include FileFunc.nsh
!include MUI2.nsh

!ifndef SCR
  !error "SCR must name the tovarin.scr to install"
!endif
!ifndef VERSION
  !error "VERSION must give the project's version (x.y.z)"
!endif
!ifndef OUTFILE
  !define OUTFILE "tovarin-setup.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovarin"
!define DESKTOP_KEY "Control Panel\Desktop"
; Windows starts a program from here at the user's next logon, once.
!define RUNONCE_KEY "Software\Microsoft\Windows\CurrentVersion\RunOnce"
; The class of the saver's window (platform/win32/win32_platform.cpp).
!define SAVER_CLASS "Tovarin.Form1"
!define SPI_GETSCREENSAVEACTIVE 0x0010
!define SPI_SETSCREENSAVEACTIVE 0x0011
!define SPIF_SENDCHANGE 0x0002
!define SYNCHRONIZE 0x00100000
; The user's ScreenSaveActive from before the first install ("" when it had
; none), kept in the Uninstall entry for the uninstaller to put back.
!define ACTIVE_BEFORE "ScreenSaveActiveBefore"
; The live setting (SPI_GETSCREENSAVEACTIVE) from before the first install,
; 0 or 1, beside it: with no value in the registry, the live setting is the
; system's own default.
!define LIVE_BEFORE "ScreenSaveLiveBefore"
; The longest path that Windows starts a program from (MAX_PATH less the
; terminating null); the longest path installed is the uninstaller's.
!define MAX_START_PATH 259
!define LONGEST_FILE "\uninstall.exe"
; What the uninstaller cannot remove yet (in use) goes into this folder of
; the install folder where other files stay there; the user's next logon
; removes it, or the whole install folder where nothing else is in it,
; through advpack's DelNodeRunDLL32 (rundll32 opens no console).
!define LEFTOVER "~tovarin"
!define REMOVE_COMMAND "rundll32 advpack,DelNodeRunDLL32"
; The removal at the next logon of an earlier setup, which a new install
; into that folder forgets.
!define OLD_REMOVE_COMMAND '"$SYSDIR\cmd.exe" /c del /f /q "$INSTDIR\tovarin.scr" "$INSTDIR\uninstall.exe" & rmdir "$INSTDIR"'
; RunOnce value names: "Tovarin", "Tovarin 2" ... one for each folder that
; waits for its removal.
!define RUNONCE_NAMES 20
; The file that the folder check writes and removes again.
!define CHECK_FILE "~tovarin-setup-check.tmp"

Name "Tovarin"
OutFile "${OUTFILE}"
; The user's own programs folder; an earlier install's folder if there is one,
; so that an upgrade replaces that copy instead of adding a second.
InstallDir "$LOCALAPPDATA\Programs\Tovarin"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
; The installer's own manifest then asks for asInvoker.
RequestExecutionLevel user
ManifestDPIAware true
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "Tovarin ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Tovarin"
VIAddVersionKey /LANG=0 "CompanyName" "Selbrik"
VIAddVersionKey /LANG=0 "FileDescription" "Tovarin screen saver setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Selbrik"

; /NOACTIVATE was given: Tovarin is installed, not made the screen saver.
Var NoActivate
; The folder of an install elsewhere that this one moves, or "".
Var OldFolder
; Whether the user's screen saver was that install's copy.
Var OldWasCurrent

; The saver's own icon for the setup and the uninstaller (makensis reads
; paths from the script's folder).
!define MUI_ICON "../../platform/win32/tovarin.ico"
!define MUI_UNICON "../../platform/win32/tovarin.ico"
; Cancel asks first.
!define MUI_ABORTWARNING
; Nothing here ever needs a reboot.
!define MUI_WELCOMEPAGE_TEXT "Setup will install Tovarin, a screen saver, for you alone: it needs no administrator.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; Tovarin becomes the user's screen saver when the page is left with its
; box ticked.
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Make Tovarin my screen saver"
!define MUI_FINISHPAGE_RUN_FUNCTION MakeCurrentSaver
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The path in $R4, in quotation marks where it holds a blank or a comma
; (DelNodeRunDLL32 reads a comma as the start of its flags).
!macro QUOTED_PATH un
  Function ${un}QuotedPath
    Push $R5
    Push $R6
    StrCpy $R5 0
    ${Do}
      StrCpy $R6 $R4 1 $R5
      ${If} $R6 == ""
        ${ExitDo}
      ${EndIf}
      ${If} $R6 == " "
      ${OrIf} $R6 == ","
        StrCpy $R4 '"$R4"'
        ${ExitDo}
      ${EndIf}
      IntOp $R5 $R5 + 1
    ${Loop}
    Pop $R6
    Pop $R5
  FunctionEnd
!macroend

; The commands that remove $R0$R3 at the user's next logon ($R0 a folder
; that is there, $R3 "" or a path below it): $R1 by $R0's short path, which
; keeps the command short, $R2 by its long path.
!macro REMOVAL_COMMANDS un
  Function ${un}RemovalCommands
    Push $R4
    GetFullPathName /SHORT $R1 "$R0"
    ${If} $R1 == ""
      StrCpy $R1 "$R0"
    ${EndIf}
    StrCpy $R4 "$R1$R3"
    Call ${un}QuotedPath
    StrCpy $R1 "${REMOVE_COMMAND} $R4"
    StrCpy $R4 "$R0$R3"
    Call ${un}QuotedPath
    StrCpy $R2 "${REMOVE_COMMAND} $R4"
    Pop $R4
  FunctionEnd
!macroend

; The RunOnce value name $R4 of the n-th folder ($R3, from 1) that waits for
; its removal.
!macro RUNONCE_NAME un
  Function ${un}RunOnceName
    ${If} $R3 == 1
      StrCpy $R4 "Tovarin"
    ${Else}
      StrCpy $R4 "Tovarin $R3"
    ${EndIf}
  FunctionEnd
!macroend

; Removes $R0$R3 at the user's next logon: the RunOnce value that already
; does, or the first free one. Nothing when all are taken.
!macro SCHEDULE_REMOVAL un
  Function ${un}ScheduleRemoval
    Push $R1
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    Push $R6
    Call ${un}RemovalCommands
    StrCpy $R6 ""
    ${For} $R3 1 ${RUNONCE_NAMES}
      Call ${un}RunOnceName
      ClearErrors
      ReadRegStr $R5 HKCU "${RUNONCE_KEY}" "$R4"
      ${If} ${Errors}
        ${If} $R6 == ""
          StrCpy $R6 $R4
        ${EndIf}
      ${ElseIf} $R5 == $R1
      ${OrIf} $R5 == $R2
        StrCpy $R6 $R4
        ${Break}
      ${EndIf}
    ${Next}
    ${If} $R6 != ""
      WriteRegStr HKCU "${RUNONCE_KEY}" "$R6" "$R1"
    ${EndIf}
    Pop $R6
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R1
  FunctionEnd
!macroend

!insertmacro QUOTED_PATH ""
!insertmacro QUOTED_PATH "un."
!insertmacro REMOVAL_COMMANDS ""
!insertmacro REMOVAL_COMMANDS "un."
!insertmacro RUNONCE_NAME ""
!insertmacro RUNONCE_NAME "un."
!insertmacro SCHEDULE_REMOVAL ""
!insertmacro SCHEDULE_REMOVAL "un."

; Whether $INSTDIR is a file or no full path: $R9 is then the message that
; says so, else "".
Function CheckNotFile
  StrCpy $R9 ""
  StrCpy $R7 "$INSTDIR" 2 1
  StrCpy $R6 "$INSTDIR" 2
  ${If} $R7 != ":\"
  ${AndIf} $R6 != "\\"
    StrCpy $R9 "$INSTDIR is not a full path, such as C:\Tovarin.$\r$\nChoose a folder for Tovarin."
  ${ElseIf} ${FileExists} "$INSTDIR"
  ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R9 "$INSTDIR is a file, not a folder.$\r$\nChoose a folder for Tovarin."
  ${EndIf}
FunctionEnd

; Whether $INSTDIR can take Tovarin: $R9 is "" when it can, otherwise the
; message that says why not. A folder that is not there yet is made for the
; check and removed again; nothing else is changed. Windows starts no
; program whose path is longer than MAX_PATH allows: neither the longest
; path installed nor the removal at the next logon may be longer.
Function CheckFolder
  Call CheckNotFile
  ${If} $R9 != ""
    Return
  ${EndIf}
  StrCpy $R7 "$INSTDIR${LONGEST_FILE}"
  StrLen $R7 $R7
  ${If} $R7 > ${MAX_START_PATH}
    StrCpy $R9 "$INSTDIR is too long a path: Windows could not start Tovarin from it.$\r$\nChoose a shorter folder for Tovarin."
    Return
  ${EndIf}
  StrCpy $R8 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${If} ${Errors}
      StrCpy $R9 "The folder $INSTDIR cannot be made: you cannot write there.$\r$\nChoose a folder of your own for Tovarin."
      Return
    ${EndIf}
    StrCpy $R8 1
  ${EndIf}
  ClearErrors
  FileOpen $R7 "$INSTDIR\${CHECK_FILE}" w
  ${If} ${Errors}
    StrCpy $R9 "The folder $INSTDIR cannot be written: you have no right to write there.$\r$\nChoose a folder of your own for Tovarin."
  ${Else}
    FileClose $R7
    Delete "$INSTDIR\${CHECK_FILE}"
    ; The longest removal command, by the folder's short path as the
    ; uninstaller writes it.
    Push $R0
    Push $R1
    Push $R2
    Push $R3
    StrCpy $R0 "$INSTDIR"
    StrCpy $R3 "\${LEFTOVER}"
    Call RemovalCommands
    StrLen $R1 $R1
    ${If} $R1 > ${MAX_START_PATH}
      StrCpy $R9 "$INSTDIR is too long a path: Windows could not remove Tovarin from it.$\r$\nChoose a shorter folder for Tovarin."
    ${EndIf}
    Pop $R3
    Pop $R2
    Pop $R1
    Pop $R0
  ${EndIf}
  ${If} $R8 == 1
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

; $R1 without the blanks at its end, and without a backslash there but
; for a drive's (C:\).
Function TrimEnd
  ${Do}
    StrCpy $R5 $R1 1 -1
    StrLen $R7 $R1
    ${If} $R5 == " "
      StrCpy $R1 $R1 -1
    ${ElseIf} $R5 == "\"
    ${AndIf} $R7 > 3
      StrCpy $R1 $R1 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
FunctionEnd

; Reads the setup's command line as NSIS reads it: past the program's
; path, options one by one, each up to a blank or, when it begins with a
; quotation mark, up to the next one; /D= (in capitals) is the last and runs
; to the end of the line, blanks included ("/D=C:\My Savers\Tovarin" or
; /D=C:\My Savers\Tovarin alike). $R1 is that folder, without the blanks
; and the closing quotation mark at its end, or ""; $NoActivate is 1 where
; an option before it is /NOACTIVATE (in any case).
Function ReadCommandLine
  System::Call 'kernel32::GetCommandLineW() t .R0'
  StrCpy $R1 ""
  StrCpy $NoActivate 0
  StrLen $R3 $R0
  StrCpy $R4 0
  StrCpy $R6 " "
  StrCpy $R5 $R0 1
  ${If} $R5 == '"'
    StrCpy $R6 '"'
    StrCpy $R4 1
  ${EndIf}
  ; The program's path.
  ${DoWhile} $R4 < $R3
    StrCpy $R5 $R0 1 $R4
    IntOp $R4 $R4 + 1
    ${If} $R5 == $R6
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${DoWhile} $R4 < $R3
    StrCpy $R5 $R0 1 $R4
    ${If} $R5 == " "
      IntOp $R4 $R4 + 1
      ${Continue}
    ${EndIf}
    StrCpy $R6 " "
    ${If} $R5 == '"'
      StrCpy $R6 '"'
      IntOp $R4 $R4 + 1
    ${EndIf}
    StrCpy $R5 $R0 3 $R4
    ${If} $R5 S== "/D="
      IntOp $R4 $R4 + 3
      StrCpy $R1 $R0 "" $R4
      Call TrimEnd
      StrCpy $R5 $R1 1 -1
      ${If} $R6 == '"'
      ${AndIf} $R5 == '"'
        StrCpy $R1 $R1 -1
        Call TrimEnd
      ${EndIf}
      ${ExitDo}
    ${EndIf}
    ; This option, up to its end.
    StrCpy $R7 $R4
    ${DoWhile} $R4 < $R3
      StrCpy $R5 $R0 1 $R4
      ${If} $R5 == $R6
        ${ExitDo}
      ${EndIf}
      IntOp $R4 $R4 + 1
    ${Loop}
    IntOp $R5 $R4 - $R7
    StrCpy $R5 $R0 $R5 $R7
    ${If} $R5 == "/NOACTIVATE"
      StrCpy $NoActivate 1
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
FunctionEnd

; The folder that /D= names is the one to check, even where the setup's
; start has put its default folder in its place (it does so for a path that
; it does not take for a folder, such as a file's). A silent setup checks
; its folder before anything else: a folder that cannot take Tovarin ends
; it with exit code 2.
Function .onInit
  Call ReadCommandLine
  ${If} $R1 != ""
    StrCpy $INSTDIR $R1
  ${EndIf}
  ${If} ${Silent}
    Call CheckFolder
    ${If} $R9 != ""
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; The folder page refuses a file by itself (its Install button stays off):
; it says why as it opens.
Function DirectoryShow
  Call CheckNotFile
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "$R9"
  ${EndIf}
FunctionEnd

; The folder page lets the user go on only with a folder that can take
; Tovarin, and otherwise says why not.
Function DirectoryLeave
  Call CheckFolder
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "$R9"
    Abort
  ${EndIf}
FunctionEnd

; Ends the setup as failed after a message (none with /S): exit code 2, and
; no page that says it completed.
!macro FAIL message
  MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
  SetErrorLevel 2
  Quit
!macroend

; Ends every Tovarin saver running on this desktop (its window closes as
; when the user ends it) and waits up to 10 s for each process to end, so
; that its file can be replaced or removed. One definition for the installer
; and one, prefixed "un.", for the uninstaller.
!macro END_RUNNING_SAVER un
  Function ${un}EndRunningSaver
    ; At most 8 windows, so that a saver that does not close cannot hold this here.
    ${For} $R0 1 8
      FindWindow $R1 "${SAVER_CLASS}"
      ${If} $R1 == 0
        ${Break}
      ${EndIf}
      System::Call 'user32::GetWindowThreadProcessId(p R1, *i .R2) i'
      System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i R2) p .R3'
      SendMessage $R1 ${WM_CLOSE} 0 0 /TIMEOUT=2000
      ${If} $R3 == 0
        Sleep 500
        ${Continue}
      ${EndIf}
      System::Call 'kernel32::WaitForSingleObject(p R3, i 10000) i .R4'
      System::Call 'kernel32::CloseHandle(p R3)'
      ; WAIT_OBJECT_0: it has ended. Otherwise it does not end: leave it.
      ${If} $R4 != 0
        ${Break}
      ${EndIf}
    ${Next}
  FunctionEnd
!macroend
!insertmacro END_RUNNING_SAVER ""
!insertmacro END_RUNNING_SAVER "un."

; Whether $R0 and $R1 name the same folder (both there): $R2 is 1 or 0.
!macro SAME_FOLDER un
  Function ${un}SameFolder
    Push $R3
    Push $R4
    StrCpy $R2 0
    ${If} $R0 == ""
    ${OrIf} $R1 == ""
      StrCpy $R2 0
    ${ElseIf} $R0 == $R1
      StrCpy $R2 1
    ${Else}
      GetFullPathName /SHORT $R3 "$R0"
      GetFullPathName /SHORT $R4 "$R1"
      ${If} $R3 != ""
      ${AndIf} $R3 == $R4
        StrCpy $R2 1
      ${EndIf}
    ${EndIf}
    Pop $R4
    Pop $R3
  FunctionEnd
!macroend
!insertmacro SAME_FOLDER ""
!insertmacro SAME_FOLDER "un."

; The size in KB (rounded up) of the files that the setup installed, into $R0.
Function InstalledSize
  StrCpy $R0 0
  ${ForEach} $R1 0 1 + 1
    ${If} $R1 == 0
      StrCpy $R2 "$INSTDIR\tovarin.scr"
    ${Else}
      StrCpy $R2 "$INSTDIR\uninstall.exe"
    ${EndIf}
    ClearErrors
    FileOpen $R3 "$R2" r
    ${IfNot} ${Errors}
      FileSeek $R3 0 END $R4
      FileClose $R3
      IntOp $R0 $R0 + $R4
    ${EndIf}
  ${Next}
  IntOp $R0 $R0 + 1023
  IntOp $R0 $R0 / 1024
FunctionEnd

; Makes this copy the user's screen saver, by its short path where there is
; one, as the screen-saver settings write it (Windows starts it as
; "<path> /s"), and tells the running system, and so the programs that show
; the setting.
Function MakeCurrentSaver
  GetFullPathName /SHORT $0 "$INSTDIR\tovarin.scr"
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR\tovarin.scr"
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$0"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_SENDCHANGE}) i'
FunctionEnd

; The finish page's box starts unticked where /NOACTIVATE says so.
Function FinishShow
  ${If} $NoActivate == 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} 0 0
  ${EndIf}
FunctionEnd

; Forgets every removal of $INSTDIR at the next logon that an uninstall
; there asked for (the whole folder, its leftover folder, one of its files,
; or the files that an earlier setup named), and removes that leftover folder now where it
; can; what is still in use there stays for the next logon.
Function ForgetRemoval
  ${ForEach} $R8 0 3 + 1
    StrCpy $R0 "$INSTDIR"
    ${If} $R8 == 0
      StrCpy $R3 ""
    ${ElseIf} $R8 == 1
      StrCpy $R3 "\${LEFTOVER}"
    ${ElseIf} $R8 == 2
      StrCpy $R3 "\uninstall.exe"
    ${Else}
      StrCpy $R3 "\tovarin.scr"
    ${EndIf}
    Call RemovalCommands
    StrCpy $R6 $R1
    StrCpy $R7 $R2
    ${For} $R3 1 ${RUNONCE_NAMES}
      Call RunOnceName
      ClearErrors
      ReadRegStr $R5 HKCU "${RUNONCE_KEY}" "$R4"
      ${IfNot} ${Errors}
        ${If} $R5 == $R6
        ${OrIf} $R5 == $R7
        ${OrIf} $R5 == '${OLD_REMOVE_COMMAND}'
          DeleteRegValue HKCU "${RUNONCE_KEY}" "$R4"
        ${EndIf}
      ${EndIf}
    ${Next}
  ${Next}
  RMDir /r "$INSTDIR\${LEFTOVER}"
  ${If} ${FileExists} "$INSTDIR\${LEFTOVER}\*.*"
    StrCpy $R0 "$INSTDIR"
    StrCpy $R3 "\${LEFTOVER}"
    Call ScheduleRemoval
  ${EndIf}
FunctionEnd

Section "Tovarin"
  SetShellVarContext current
  SetRegView 64
  ; The folder once more, as it is now: nothing has been changed yet.
  Call CheckFolder
  ${If} $R9 != ""
    !insertmacro FAIL "$R9"
  ${EndIf}
  Call EndRunningSaver

  ; An install in another folder is moved here: its copy goes first (one
  ; still in use ends the setup before anything changes), its entry and the
  ; values it saved become this install's.
  StrCpy $OldWasCurrent 0
  ReadRegStr $OldFolder HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $OldFolder != ""
    StrCpy $R0 $OldFolder
    StrCpy $R1 $INSTDIR
    Call SameFolder
    ${If} $R2 == 1
      StrCpy $OldFolder ""
    ${EndIf}
  ${EndIf}
  ${If} $OldFolder != ""
    GetFullPathName /SHORT $R0 "$OldFolder\tovarin.scr"
    ReadRegStr $R1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${If} $R1 != ""
      ${If} $R1 == "$OldFolder\tovarin.scr"
      ${OrIf} $R1 == $R0
        StrCpy $OldWasCurrent 1
      ${EndIf}
    ${EndIf}
    Delete "$OldFolder\tovarin.scr"
    ${If} ${FileExists} "$OldFolder\tovarin.scr"
      !insertmacro FAIL "Tovarin in $OldFolder is in use: close it, then run the setup again."
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  ; A copy still in use (its about box) cannot be replaced: the install ends
  ; there, with exit code 2, and leaves the earlier install as it was.
  SetOverwrite try
  ClearErrors
  File "/oname=tovarin.scr" "${SCR}"
  ${If} ${Errors}
    ${If} ${FileExists} "$INSTDIR\tovarin.scr"
      !insertmacro FAIL "Tovarin is in use: close it, then run the setup again."
    ${EndIf}
    !insertmacro FAIL "$INSTDIR\tovarin.scr cannot be written.$\r$\nChoose a folder of your own for Tovarin."
  ${EndIf}
  SetOverwrite on
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    !insertmacro FAIL "$INSTDIR\uninstall.exe cannot be written."
  ${EndIf}
  ; An earlier uninstall's removal at the next logon would take this copy.
  Call ForgetRemoval
  ${If} $OldFolder != ""
    Delete "$OldFolder\uninstall.exe"
    RMDir "$OldFolder"
  ${EndIf}

  ; The user's ScreenSaveActive, and the live setting, as they were before
  ; the first install: an earlier install has noted them already.
  ClearErrors
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "${ACTIVE_BEFORE}"
  ${If} ${Errors}
    ClearErrors
    ReadRegStr $R0 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${If} ${Errors}
      StrCpy $R0 ""
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "${ACTIVE_BEFORE}" "$R0"
    StrCpy $R1 1
    System::Call 'user32::SystemParametersInfoW(i ${SPI_GETSCREENSAVEACTIVE}, i 0, *i .R1, i 0) i .R2'
    ${If} $R2 == 0
      ; The system does not tell: what the registry says, or its default.
      ${If} $R0 == "0"
        StrCpy $R1 0
      ${Else}
        StrCpy $R1 1
      ${EndIf}
    ${ElseIf} $R1 != 0
      StrCpy $R1 1
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "${LIVE_BEFORE}" "$R1"
  ${EndIf}

  ; Tovarin becomes the user's screen saver: silently unless /NOACTIVATE
  ; says otherwise, shown on the finish page's choice. A moved copy that was
  ; the screen saver stays it, from here.
  ${If} ${Silent}
  ${AndIf} $NoActivate != 1
    Call MakeCurrentSaver
  ${ElseIf} $OldWasCurrent == 1
    GetFullPathName /SHORT $0 "$INSTDIR\tovarin.scr"
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR\tovarin.scr"
    ${EndIf}
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$0"
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tovarin screen saver"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Selbrik"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tovarin.scr,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; Run where it lies (_?=, which comes last): no copy in %TEMP%.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The day of the install (yyyymmdd) and the size of what it installed in
  ; KB (not of other files in the folder).
  ${GetTime} "" "L" $R0 $R1 $R2 $R3 $R4 $R5 $R6
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallDate" "$R2$R1$R0"
  Call InstalledSize
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  SetRegView 64
  Call un.EndRunningSaver
  ; The Apps entry, and the values it saved, are this folder's only where it
  ; names this folder: a copy that an earlier setup left elsewhere leaves
  ; them to the install they belong to.
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $R1 $INSTDIR
  Call un.SameFolder
  StrCpy $9 $R2
  ; The short path first: the long one is gone with the file.
  GetFullPathName /SHORT $1 "$INSTDIR\tovarin.scr"
  Delete "$INSTDIR\tovarin.scr"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /r "$INSTDIR\${LEFTOVER}"
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
    ; What is still in use: the uninstaller itself, which runs from here,
    ; and tovarin.scr while its about box is open or a saver did not end.
    ; Windows would remove them at its next start only for an
    ; administrator (under HKLM), so the user's next logon removes them: the
    ; whole folder where nothing else is in it, else the leftover folder
    ; that they are moved into (a file in use can be renamed).
    StrCpy $R8 1
    FindFirst $R6 $R7 "$INSTDIR\*.*"
    ${DoWhile} $R7 != ""
      ${If} $R7 != "."
      ${AndIf} $R7 != ".."
      ${AndIf} $R7 != "tovarin.scr"
      ${AndIf} $R7 != "uninstall.exe"
      ${AndIf} $R7 != "${LEFTOVER}"
        StrCpy $R8 0
      ${EndIf}
      FindNext $R6 $R7
    ${Loop}
    FindClose $R6
    StrCpy $R0 "$INSTDIR"
    StrCpy $R3 ""
    ${If} $R8 == 0
      CreateDirectory "$INSTDIR\${LEFTOVER}"
      ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        Rename "$INSTDIR\uninstall.exe" "$INSTDIR\${LEFTOVER}\u"
      ${EndIf}
      ${If} ${FileExists} "$INSTDIR\tovarin.scr"
        Rename "$INSTDIR\tovarin.scr" "$INSTDIR\${LEFTOVER}\s"
      ${EndIf}
      ; The leftover folder where something went into it.
      RMDir "$INSTDIR\${LEFTOVER}"
      ${If} ${FileExists} "$INSTDIR\${LEFTOVER}\*.*"
        StrCpy $R3 "\${LEFTOVER}"
        Call un.ScheduleRemoval
      ${EndIf}
      ; A file that could not be moved, by itself.
      ${ForEach} $R5 0 1 + 1
        ${If} $R5 == 0
          StrCpy $R3 "\uninstall.exe"
        ${Else}
          StrCpy $R3 "\tovarin.scr"
        ${EndIf}
        ${If} ${FileExists} "$INSTDIR$R3"
          Call un.ScheduleRemoval
        ${EndIf}
      ${Next}
    ${Else}
      Call un.ScheduleRemoval
    ${EndIf}
  ${EndIf}
  ; The user's screen saver is cleared only where it is still this copy,
  ; and ScreenSaveActive and the live setting then go back to what they
  ; were before the first install (a value that was not there is removed).
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  StrCpy $4 0
  ${If} $0 != ""
    ${If} $0 == "$INSTDIR\tovarin.scr"
    ${OrIf} $0 == $1
      StrCpy $4 1
    ${EndIf}
  ${EndIf}
  ${If} $4 == 1
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ClearErrors
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "${ACTIVE_BEFORE}"
    ${IfNot} ${Errors}
      ${If} $2 == ""
        DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
      ${Else}
        WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "$2"
      ${EndIf}
      ClearErrors
      ReadRegStr $3 HKCU "${UNINSTALL_KEY}" "${LIVE_BEFORE}"
      ${If} ${Errors}
        ; Noted by an earlier setup, which kept only the registry's value.
        ${If} $2 == "0"
          StrCpy $3 0
        ${Else}
          StrCpy $3 1
        ${EndIf}
      ${EndIf}
      IntOp $3 $3 + 0
      System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i r3, p 0, i ${SPIF_SENDCHANGE}) i'
    ${EndIf}
  ${EndIf}
  ${If} $9 == 1
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
