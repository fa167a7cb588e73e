; The clerk's installer: holvik-setup.exe, made by tools/windows/build.sh with makensis.
;
;   makensis -DVERSION=1.0198 -DFILEVERSION=1.0.198.0 -DICON=<holvik.ico> -DFILES=<list folder>
;            -DOUTFILE=<exe> holvik.nsi
;
; Installs for the current user only (no administrator rights) into
; %LOCALAPPDATA%\Programs\HOLVIK-C, adds a Start-menu entry and the backup archives' file type
; (.zqe, the program's own icon), and an entry in "Apps and features". The uninstaller removes
; exactly the files it installed, then the folders left empty: the register (in
; %LOCALAPPDATA%\HOLVIK-C), the settings and the documents the clerk made stay.
; FILES names a folder with install.nsh (SetOutPath and File lines, one per packed file) and
; uninstall.nsh (Delete lines, then RMDir of each folder, deepest first), both written by
; build.sh from the packed folder.

; A 64-bit installer for the 64-bit program (it runs where the program runs, Wine's wine64 too).
Target amd64-unicode
!include "MUI2.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef FILEVERSION
  !error "FILEVERSION is not defined"
!endif
!ifndef ICON
  !error "ICON is not defined"
!endif
!ifndef FILES
  !error "FILES is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "holvik-setup.exe"
!endif

!define PRODUCT "H.O.LVIK"
!define KEY "HOLVIK-C"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}"
!define CLASSES "Software\Classes"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${KEY}"
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${FILEVERSION}"
VIAddVersionKey /LANG=1048 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1048 "FileDescription" "Instalare ${PRODUCT} - registrul agricol"
VIAddVersionKey /LANG=1048 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1048 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1048 "LegalCopyright" "${KEY}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The first page says what is installed and where, before anything is written.
!define MUI_WELCOMEPAGE_TITLE "Instalare ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Se instaleaza programul ${PRODUCT} (registrul agricol), numai pentru utilizatorul curent, fara drepturi de administrator, in:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nSe adauga o intrare in meniul Start si tipul de fisier .zqe (salvarile registrului).$\r$\n$\r$\nRegistrul se pastreaza in $LOCALAPPDATA\${KEY}, iar documentele facute in Documente\${KEY}; dezinstalarea nu le sterge.$\r$\n$\r$\nApasati Inainte pentru a instala."
!define MUI_FINISHPAGE_RUN "$INSTDIR\holvik.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Romanian"

Section "Program"
  SetShellVarContext current
  !include "${FILES}\install.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut and "run now" start in the install folder: both take the last output folder.
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\holvik.exe" "" "$INSTDIR\holvik.exe" 0

  ; The backup archives' file type, for this user, as the program itself would write it.
  WriteRegStr HKCU "${CLASSES}\.zqe" "" "zqefile"
  WriteRegStr HKCU "${CLASSES}\.zqe" "Content Type" "application/x-zqe"
  WriteRegStr HKCU "${CLASSES}\zqefile" "" "zqefile"
  WriteRegStr HKCU "${CLASSES}\zqefile\DefaultIcon" "" "$INSTDIR\holvik.exe,0"
  WriteRegStr HKCU "${CLASSES}\zqefile\shell\open\command" "" '"$INSTDIR\holvik.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} - registrul agricol"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\holvik.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${KEY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The file type only while it still names this copy.
  ReadRegStr $0 HKCU "${CLASSES}\zqefile\shell\open\command" ""
  StrCmp $0 '"$INSTDIR\holvik.exe" "%1"' 0 keep_type
    DeleteRegKey HKCU "${CLASSES}\zqefile"
    ReadRegStr $1 HKCU "${CLASSES}\.zqe" ""
    StrCmp $1 "zqefile" 0 +2
      DeleteRegKey HKCU "${CLASSES}\.zqe"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  keep_type:

  !include "${FILES}\uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
