; The Windows installer of Ведарий: the program in Program Files with its README and the sample
; glossary, a Start-menu entry and an uninstaller registered in "Programs and Features".
; Made by scripts/package-windows.sh: makensis -DVERSION=... -DSTAGE=<folder with the files>
; -DOUTFILE=<installer>.
; A 64-bit installer: it runs where only 64-bit programs do (a 64-bit-only Wine too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!include "MUI2.nsh"

!define NAME "Ведарий"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vedary"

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
    File "${STAGE}/ПРОЧТИТЕ.txt"
    SetOutPath "$INSTDIR\Пример"
    File "${STAGE}/Пример/glos"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; The viewer opens glos in the folder it starts in: from the menu, the sample's folder.
    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\vedary.exe" "" "$INSTDIR\vedary.exe" 0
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
    Delete "$INSTDIR\ПРОЧТИТЕ.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTKEY}"
SectionEnd
