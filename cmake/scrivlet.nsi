; The Windows installer: a per-user installation (no administrator asked)
; of the program folder into %LOCALAPPDATA%\Programs\Scrivlet, a Start-menu
; entry, the .scrvlt file type opening in Scrivlet, and an uninstaller that
; takes all of it away again but the notes (notes\ and the pictures they
; show, res\cache_images_\), which stay where they are.
;
; Built by cmake/windows_installer.cmake:
;   makensis -DVERSION=1.0.0 -DPROGRAM=<program folder> -DOUTFILE=<setup.exe> scrivlet.nsi
; Runs silently with /S; the uninstaller too.

; A 64-bit installer, as the program is: it also runs where Windows (or
; Wine) runs no 32-bit programs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define FILE_CLASS "Scrivlet.Note"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Scrivlet"

Name "Scrivlet ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Scrivlet"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${PROGRAM}\res\scrivlet.ico"
UninstallIcon "${PROGRAM}\res\scrivlet.ico"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Tells the shell that file types changed, so that it shows the new icon.
!macro AssociationsChanged
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; The program's files; an earlier installation's notes are not touched.
  File /r /x notes /x cache_images_ "${PROGRAM}\*.*"
  CreateDirectory "$INSTDIR\notes"
  CreateDirectory "$INSTDIR\res\cache_images_"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Scrivlet.lnk" "$INSTDIR\Scrivlet.exe" "" "$INSTDIR\res\scrivlet.ico" 0

  WriteRegStr HKCU "Software\Classes\.scrvlt" "" "${FILE_CLASS}"
  WriteRegStr HKCU "Software\Classes\${FILE_CLASS}" "" "Scrivlet note"
  WriteRegStr HKCU "Software\Classes\${FILE_CLASS}\DefaultIcon" "" "$INSTDIR\res\scrivlet.ico,0"
  WriteRegStr HKCU "Software\Classes\${FILE_CLASS}\shell\open\command" "" '"$INSTDIR\Scrivlet.exe" "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Scrivlet"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\res\scrivlet.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro AssociationsChanged
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Scrivlet.lnk"
  ; The notes' own shortcuts in the Startup folder would start a program
  ; that is gone.
  Delete "$SMSTARTUP\scrivlet-note-*.lnk"

  ; The file type, where it is still this program's.
  ReadRegStr $0 HKCU "Software\Classes\.scrvlt" ""
  StrCmp $0 "${FILE_CLASS}" 0 +2
    DeleteRegKey HKCU "Software\Classes\.scrvlt"
  DeleteRegKey HKCU "Software\Classes\${FILE_CLASS}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The program's files. notes\ and res\cache_images_\ stay; the folders
  ; go only where they are empty.
  RMDir /r "$INSTDIR\lib"
  RMDir /r "$INSTDIR\res\images"
  Delete "$INSTDIR\res\scrivlet.ico"
  Delete "$INSTDIR\Scrivlet.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\help.html"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR\res\cache_images_"
  RMDir "$INSTDIR\res"
  RMDir "$INSTDIR"
  !insertmacro AssociationsChanged
SectionEnd
