; The Windows installer of the terminal, made by makensis (Debian's nsis) in
; scripts/package.sh win64, which passes:
;   VERSION   the project's version (1.2)     VERSION4  the same in four numbers
;   STAGE     the folder holding telvarindo.exe, LICENSE.txt and README.txt
;   ICON      resources/icons/telvarindo.ico  OUTFILE   the installer to write
;
; A per-user install: no elevation. The program goes to
; %LOCALAPPDATA%\Programs\Telvarindo, the Start-menu shortcut starts it in
; %APPDATA%\Telvarindo (created here), where it keeps Telvarindo.ini, and
; Add/Remove Programs lists it under HKCU. The uninstaller removes exactly
; the files installed (never a folder's other contents: the install folder
; may have been chosen by hand), the shortcut and the key; the settings
; folder stays while it holds the user's settings.
; The installer is a 64-bit program (the amd64-unicode stub), as the
; terminal is: it does not start on 32-bit Windows.
; This file is UTF-8 with a byte-order mark (makensis reads the Chinese
; texts from it so).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Telvarindo"
!define PUBLISHER "The Telvarindo developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Telvarindo"
!define SHORTCUT "$SMPROGRAMS\Telvarindo.lnk"
!define SETTINGS_DIR "$APPDATA\Telvarindo"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Telvarindo"
; Installing again goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER} (MIT License)"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartFromSettingsFolder

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used where the system's is neither.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString ShortcutText ${LANG_SIMPCHINESE} "串口调试终端"
LangString ShortcutText ${LANG_ENGLISH} "Serial-port terminal"
LangString StillRunning ${LANG_SIMPCHINESE} "Telvarindo 仍在运行。请先关闭它，然后按“重试”。"
LangString StillRunning ${LANG_ENGLISH} "Telvarindo is still running. Close it, then press Retry."

; The program keeps Telvarindo.ini in its working directory: it is started
; in the settings folder, from the shortcut and from the last page alike.
Function StartFromSettingsFolder
  SetOutPath "${SETTINGS_DIR}"
  Exec '"$INSTDIR\telvarindo.exe"'
FunctionEnd

Section "Telvarindo" SectionProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\telvarindo.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; CreateShortcut gives the shortcut the output folder as its working
  ; directory.
  CreateDirectory "${SETTINGS_DIR}"
  SetOutPath "${SETTINGS_DIR}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\telvarindo.exe" "" "$INSTDIR\telvarindo.exe" 0 \
                 SW_SHOWNORMAL "" "$(ShortcutText)"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\telvarindo.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SectionProgram} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A running program holds its file: the user is asked to close it (a
; silent uninstall gives up, and says so by its exit code).
Function un.RemoveProgram
  retry:
  ClearErrors
  Delete "$INSTDIR\telvarindo.exe"
  ${If} ${FileExists} "$INSTDIR\telvarindo.exe"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.RemoveProgram
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Only when empty: Telvarindo.ini and TelvarindoExtras.ini are the user's.
  RMDir "${SETTINGS_DIR}"
SectionEnd
