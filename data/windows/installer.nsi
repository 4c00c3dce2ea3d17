; The Windows installer of Quorvel (NSIS), made by scripts/windows-installer.sh:
;   makensis -DVERSION=X.Y.Z -DPROGRAMS=FOLDER -DOUTPUT=SETUP.EXE installer.nsi
; PROGRAMS holds quorvel.exe and quorvel-batch.exe, which need nothing
; beside them.
;
; It installs for the user who runs it, with no administrator: into
; %LOCALAPPDATA%\Programs\Quorvel (the folder may be changed), with a
; Start-menu entry, an entry in the Apps list (Settings > Apps) that
; uninstalls, and that folder on the user's PATH for quorvel-batch.
; Uninstalling removes all of it; the settings (the registry key
; HKEY_CURRENT_USER\Software\quorvel that quorvel.exe writes) stay unless the
; user ticks their removal, or passes /REMOVESETTINGS with /S. Installing
; over an earlier version replaces the programs and keeps the settings.
; Silent: setup.exe /S [/D=FOLDER], uninstall.exe /S [/REMOVESETTINGS].

Unicode true
; The 64-bit stub: a 32-bit one runs under WOW64 and is given the 32-bit
; views of the registry and of the system's folders.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel"
!define SETTINGS_KEY "Software\quorvel"
!define PUBLISHER "The Quorvel developers"

Name "Quorvel"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\Quorvel"
; Installing again goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Quorvel ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Quorvel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "Quorvel setup"
VIAddVersionKey "LegalCopyright" "Copyright ${PUBLISHER}"

!define MUI_ICON "${__FILEDIR__}/quorvel.ico"
!define MUI_UNICON "${__FILEDIR__}/quorvel.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorvel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Quorvel"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.SettingsPage un.SettingsPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; PATH is one value of at most 32767 characters, but NSIS holds strings of
; NSIS_MAX_STRLEN (1024): a longer PATH would be cut if it were rewritten.
; Such a PATH is left as it is, and the user told.
!define PATH_TOO_LONG "Your PATH is too long for this installer to change it safely.$\r$\nTo run quorvel-batch from any folder, add $INSTDIR to it yourself (and take it out once Quorvel is uninstalled)."
!macro PathEdit un
  ; Adds (+) or removes (-) $INSTDIR as one entry of the user's PATH.
  Function ${un}EditPath
    Exch $R0  ; + or -
    Push $R1
    Push $R2
    Push $R3
    ClearErrors
    ReadRegStr $R1 HKCU "Environment" "Path"
    ${If} ${Errors}
      ; No value, or one too long to read: only the first may be written.
      StrCpy $R3 0
      ${Do}
        EnumRegValue $R2 HKCU "Environment" $R3
        ${IfThen} $R2 == "" ${|} ${ExitDo} ${|}
        ${If} $R2 == "Path"
          DetailPrint "PATH left as it is: too long"
          MessageBox MB_OK|MB_ICONINFORMATION "${PATH_TOO_LONG}" /SD IDOK
          Goto done
        ${EndIf}
        IntOp $R3 $R3 + 1
      ${Loop}
    ${EndIf}
    StrLen $R3 $R1
    StrLen $R2 $INSTDIR
    IntOp $R3 $R3 + $R2
    ${If} $R3 >= ${NSIS_MAX_STRLEN}
      DetailPrint "PATH left as it is: too long"
      MessageBox MB_OK|MB_ICONINFORMATION "${PATH_TOO_LONG}" /SD IDOK
      Goto done
    ${EndIf}
    ${If} $R1 == ""
      StrCpy $R2 ""
      ${IfThen} $R0 == "+" ${|} StrCpy $R2 $INSTDIR ${|}
    ${Else}
      ${${un}WordAdd} $R1 ";" "$R0$INSTDIR" $R2
    ${EndIf}
    ${If} $R2 == ""
      DeleteRegValue HKCU "Environment" "Path"
    ${Else}
      ; PATH entries such as %USERPROFILE%\bin stay as they are.
      WriteRegExpandStr HKCU "Environment" "Path" $R2
    ${EndIf}
    ; Programs started from now on (by Explorer, a new terminal) see it.
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  done:
    Pop $R3
    Pop $R2
    Pop $R1
    Pop $R0
  FunctionEnd
!macroend
!insertmacro PathEdit ""
!insertmacro PathEdit "un."

Section
  SetShellVarContext current
  ; Whether the Programs folder is made here: the uninstaller then removes
  ; it again, if empty.
  ${IfNot} ${FileExists} "$LOCALAPPDATA\Programs\*.*"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "MadeProgramsFolder" 1
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\quorvel.exe"
  File "${PROGRAMS}\quorvel-batch.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Quorvel.lnk" "$INSTDIR\quorvel.exe" "" "$INSTDIR\quorvel.exe" 0 \
    SW_SHOWNORMAL "" "Shrink the pictures of a folder tree into JPEG files"

  ; The Apps list's entry.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quorvel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://quorvel.example.org/"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Push "+"
  Call EditPath
SectionEnd

Var RemoveSettings
Var RemoveSettingsBox

Function un.onInit
  StrCpy $RemoveSettings 0
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveSettings 1
  ${EndIf}
FunctionEnd

Function un.SettingsPage
  !insertmacro MUI_HEADER_TEXT "Your settings" "Quorvel keeps the choices of its window for the next time."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "The settings stay unless you tick the box below, so that installing \
    Quorvel again starts where you left off."
  Pop $0
  ${NSD_CreateCheckbox} 0 32u 100% 12u "&Remove my settings too"
  Pop $RemoveSettingsBox
  ${NSD_SetState} $RemoveSettingsBox $RemoveSettings
  nsDialogs::Show
FunctionEnd

Function un.SettingsPageLeave
  ${NSD_GetState} $RemoveSettingsBox $RemoveSettings  ; BST_CHECKED is 1
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Only the files installed: the folder may hold files of the user's.
  Delete "$INSTDIR\quorvel.exe"
  Delete "$INSTDIR\quorvel-batch.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Quorvel.lnk"
  Push "-"
  Call un.EditPath
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "MadeProgramsFolder"
  ${IfThen} $0 == 1 ${|} RMDir "$LOCALAPPDATA\Programs" ${|}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} $RemoveSettings == 1
    DeleteRegKey HKCU "${SETTINGS_KEY}"
  ${EndIf}
SectionEnd
