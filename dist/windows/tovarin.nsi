; The Windows installer of Tovarin, built by scripts/build-windows with
; makensis -DSCR=<path of tovarin.scr> -DVERSION=<x.y.z> -DOUTFILE=<path of the installer>.
;
; It installs for the user who runs it, with that user's rights only (no
; administrator, no UAC prompt): tovarin.scr goes into the user's own
; programs folder, becomes the user's screen saver, and an uninstaller is
; registered in the user's list of installed programs. /S runs it (and the
; uninstaller) silently; /D=<folder> chooses another folder.
Unicode true
Target amd64-unicode

!include LogicLib.nsh
!include WinMessages.nsh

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

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Tovarin"
VIAddVersionKey /LANG=0 "CompanyName" "Selbrik"
VIAddVersionKey /LANG=0 "FileDescription" "Tovarin screen saver setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Selbrik"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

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
  Call EndRunningSaver
  SetOutPath "$INSTDIR"
  ; A copy still in use (its about box) cannot be replaced: the install ends
  ; there, with exit code 2, and leaves the earlier install as it was.
  SetOverwrite try
  ClearErrors
  File "/oname=tovarin.scr" "${SCR}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "Tovarin is in use: close it, then run the setup again." /SD IDOK
    Abort
  ${EndIf}
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; An earlier uninstall's removal at the next logon would take this copy.
  DeleteRegValue HKCU "${RUNONCE_KEY}" "Tovarin"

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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  SetRegView 64
  Call un.EndRunningSaver
  ; The short path first: the long one is gone with the file.
  GetFullPathName /SHORT $1 "$INSTDIR\tovarin.scr"
  Delete /REBOOTOK "$INSTDIR\tovarin.scr"
  ${If} ${FileExists} "$INSTDIR\tovarin.scr"
    ; Still in use (its about box, or a saver that did not end). Windows
    ; removes it at the next start only for an administrator, so the
    ; user's next logon removes it too.
    WriteRegStr HKCU "${RUNONCE_KEY}" "Tovarin" \
      '"$SYSDIR\cmd.exe" /c del /f /q "$INSTDIR\tovarin.scr" & rmdir "$INSTDIR"'
  ${EndIf}
  ; The user's screen saver is cleared only where it is still ours.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "$INSTDIR\tovarin.scr"
  ${OrIf} $0 == $1
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
SectionEnd
