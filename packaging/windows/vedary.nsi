; The Windows installer of Ведарий: the program and vedary-export in Program Files with the README and the sample
; glossary, a Start-menu entry, an "Open with" entry for Access files (.mdb, .accdb) and an
; uninstaller registered in "Programs and Features".
; Made by scripts/package-windows.sh: makensis -DVERSION=... -DSTAGE=<folder with the files>
; -DOUTFILE=<installer>.
; A 64-bit installer: it runs where only 64-bit programs do (a 64-bit-only Wine too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!include "MUI2.nsh"

!define NAME "Ведарий"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vedary"
; The file type "Open with" offers the program for, and the program's own entry.
!define PROGID "Vedary.Glossary"
!define CLASSES "Software\Classes"
; "--": a file's name is never read as an option.
!define OPENCOMMAND '"$INSTDIR\vedary.exe" -- "%1"'

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vedary"
InstallDirRegKey HKLM "${UNINSTKEY}" "InstallLocation"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Function un.onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    File "${STAGE}/vedary.exe"
    File "${STAGE}/vedary-export.exe"
    File "${STAGE}/ПРОЧТИТЕ.txt"
    SetOutPath "$INSTDIR\Пример"
    File "${STAGE}/Пример/glos"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; The viewer opens glos in the folder it starts in: from the menu, the sample's folder.
    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\vedary.exe" "" "$INSTDIR\vedary.exe" 0
    ; "Open with" for Access files: the program is offered beside Access, which stays the
    ; default; it opens the chosen file in place, read-only, wherever it lies.
    WriteRegStr HKLM "${CLASSES}\${PROGID}" "" "Глоссарий"
    WriteRegStr HKLM "${CLASSES}\${PROGID}" "FriendlyTypeName" "Глоссарий"
    WriteRegStr HKLM "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\vedary.exe,0"
    WriteRegStr HKLM "${CLASSES}\${PROGID}\shell\open\command" "" '${OPENCOMMAND}'
    WriteRegStr HKLM "${CLASSES}\Applications\vedary.exe" "FriendlyAppName" "${NAME}"
    WriteRegStr HKLM "${CLASSES}\Applications\vedary.exe\shell\open\command" "" '${OPENCOMMAND}'
    WriteRegStr HKLM "${CLASSES}\Applications\vedary.exe\SupportedTypes" ".mdb" ""
    WriteRegStr HKLM "${CLASSES}\Applications\vedary.exe\SupportedTypes" ".accdb" ""
    WriteRegStr HKLM "${CLASSES}\.mdb\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKLM "${CLASSES}\.accdb\OpenWithProgids" "${PROGID}" ""
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\vedary.exe"
    WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$INSTDIR\Пример\glos"
    RMDir "$INSTDIR\Пример"
    Delete "$INSTDIR\vedary.exe"
    Delete "$INSTDIR\vedary-export.exe"
    Delete "$INSTDIR\ПРОЧТИТЕ.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTKEY}"
    ; Only what was added: another program's entries for the two extensions stay.
    DeleteRegValue HKLM "${CLASSES}\.mdb\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKLM "${CLASSES}\.mdb\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "${CLASSES}\.mdb"
    DeleteRegValue HKLM "${CLASSES}\.accdb\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKLM "${CLASSES}\.accdb\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "${CLASSES}\.accdb"
    DeleteRegKey HKLM "${CLASSES}\Applications\vedary.exe"
    DeleteRegKey HKLM "${CLASSES}\${PROGID}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
