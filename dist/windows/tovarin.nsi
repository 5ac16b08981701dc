; The Windows installer of Tovarin, built by scripts/build-windows with
; makensis -DSCR=<path of tovarin.scr> -DOUTFILE=<path of the installer>.
; It puts tovarin.scr into the system folder, makes it the user's screen
; saver, and registers an uninstaller that takes both away again. /S runs
; it (and the uninstaller) silently.
Unicode true
Target amd64-unicode

!ifndef SCR
  !error "SCR must name the tovarin.scr to install"
!endif
!ifndef OUTFILE
  !define OUTFILE "tovarin-setup.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovarin"

Name "Tovarin"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tovarin"
RequestExecutionLevel admin
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tovarin"
  SetRegView 64
  SetOutPath "$SYSDIR"
  File "/oname=tovarin.scr" "${SCR}"
  WriteRegStr HKCU "Control Panel\Desktop" "SCRNSAVE.EXE" "$SYSDIR\tovarin.scr"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tovarin screen saver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Selbrik"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  Delete "$SYSDIR\tovarin.scr"
  ; The user's screen saver is left alone if it is no longer ours.
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  StrCmp $0 "$SYSDIR\tovarin.scr" 0 +2
    DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
