; The Windows installer of Tovarin, built by scripts/build-windows with
; makensis -DSCR=<path of tovarin.scr> -DVERSION=<x.y.z> -DOUTFILE=<path of the installer>.
;
; It installs for the user who runs it, with that user's rights only (no
; administrator, no UAC prompt): tovarin.scr goes into the user's own
; programs folder, becomes the user's screen saver, and an uninstaller is
; registered in the user's list of installed programs. /S runs it (and the
; uninstaller) silently; /D=<folder> chooses another folder. A folder that
; cannot take Tovarin (one the user cannot write, or a file) is refused
; before anything is changed: the interactive setup says why and stays on
; its folder page, /S ends with exit code 2. The uninstaller runs where it
; lies (_?=), so it leaves no copy of itself in %TEMP% and writes nothing
; under HKLM; what is still in use then goes at the user's next logon.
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
!define SPI_SETSCREENSAVEACTIVE 0x0011
!define SPIF_SENDCHANGE 0x0002
!define SYNCHRONIZE 0x00100000
; The user's ScreenSaveActive from before the first install ("" when it had
; none), kept in the Uninstall entry for the uninstaller to put back.
!define ACTIVE_BEFORE "ScreenSaveActiveBefore"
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

; The saver's own icon for the setup and the uninstaller (makensis reads
; paths from the script's folder).
!define MUI_ICON "../../platform/win32/tovarin.ico"
!define MUI_UNICON "../../platform/win32/tovarin.ico"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whether $INSTDIR is a file: $R9 is then the message that says so, else "".
Function CheckNotFile
  StrCpy $R9 ""
  ${If} ${FileExists} "$INSTDIR"
  ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R9 "$INSTDIR is a file, not a folder.$\r$\nChoose a folder for Tovarin."
  ${EndIf}
FunctionEnd

; Whether $INSTDIR can take Tovarin: $R9 is "" when it can, otherwise the
; message that says why not. A folder that is not there yet is made for the
; check and removed again; nothing else is changed.
Function CheckFolder
  Call CheckNotFile
  ${If} $R9 != ""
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
  ${EndIf}
  ${If} $R8 == 1
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

; The folder that /D= names is the one to check, even where the setup's
; start has put its default folder in its place (it does so for a path that
; it does not take for a folder, such as a file's). A silent setup checks
; its folder before anything else: a folder that cannot take Tovarin ends
; it with exit code 2.
Function .onInit
  System::Call 'kernel32::GetCommandLineW() t .R0'
  ${GetOptionsS} $R0 " /D=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 != ""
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

Section "Tovarin"
  SetShellVarContext current
  SetRegView 64
  ; The folder once more, as it is now: nothing has been changed yet.
  Call CheckFolder
  ${If} $R9 != ""
    !insertmacro FAIL "$R9"
  ${EndIf}
  Call EndRunningSaver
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
  DeleteRegValue HKCU "${RUNONCE_KEY}" "Tovarin"

  ; The user's ScreenSaveActive as it was before the first install: an
  ; earlier install has noted it already.
  ClearErrors
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "${ACTIVE_BEFORE}"
  ${If} ${Errors}
    ClearErrors
    ReadRegStr $R0 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${If} ${Errors}
      StrCpy $R0 ""
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "${ACTIVE_BEFORE}" "$R0"
  ${EndIf}

  ; The user's screen saver, by its short path where there is one, as the
  ; screen-saver settings write it: Windows starts it as "<path> /s".
  GetFullPathName /SHORT $0 "$INSTDIR\tovarin.scr"
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR\tovarin.scr"
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$0"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  ; The running system takes the change at once, and tells the programs
  ; that show the setting.
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_SENDCHANGE}) i'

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
  ; The day of the install (yyyymmdd) and the size of the folder in KB.
  ${GetTime} "" "L" $R0 $R1 $R2 $R3 $R4 $R5 $R6
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallDate" "$R2$R1$R0"
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  SetRegView 64
  Call un.EndRunningSaver
  ; The short path first: the long one is gone with the file.
  GetFullPathName /SHORT $1 "$INSTDIR\tovarin.scr"
  Delete "$INSTDIR\tovarin.scr"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
    ; What is still in use: the uninstaller itself, which runs from here,
    ; and tovarin.scr while its about box is open or a saver did not end.
    ; Windows would remove them at its next start only for an
    ; administrator (under HKLM), so the user's next logon removes them.
    WriteRegStr HKCU "${RUNONCE_KEY}" "Tovarin" \
      '"$SYSDIR\cmd.exe" /c del /f /q "$INSTDIR\tovarin.scr" "$INSTDIR\uninstall.exe" & rmdir "$INSTDIR"'
  ${EndIf}
  ; The user's screen saver is cleared only where it is still ours, and
  ; ScreenSaveActive then goes back to what it was before the install.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "$INSTDIR\tovarin.scr"
  ${OrIf} $0 == $1
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ClearErrors
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "${ACTIVE_BEFORE}"
    ${IfNot} ${Errors}
      ${If} $2 == ""
        DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
        StrCpy $3 0
      ${Else}
        WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "$2"
        IntOp $3 $2 + 0
      ${EndIf}
      System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i r3, p 0, i ${SPIF_SENDCHANGE}) i'
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
