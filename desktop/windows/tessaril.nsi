; The Windows installer: Tessaril for the current user or for everybody on the machine, with
; two Start-menu entries (the microphone, and what is played) and an uninstaller. scripts/build-windows.sh runs it as
;   makensis -DVERSION=0.2.0 -DDIST=.../dist -DICON=.../tessaril.ico -DOUTFILE=...-setup.exe
;            -DFILE_LIST=.../installed-files.txt -DRUNNING_MARK_NSH=.../running-mark.nsh
; FILE_LIST names every file and folder of DIST, one a line (folders last, deepest first, with a
; trailing backslash); it is installed as installed-files.txt, from which an upgrade and the
; uninstaller remove exactly what was installed.
; Silent: Tessaril-VERSION-setup.exe /S [/AllUsers | /CurrentUser] [/D=FOLDER]
; Installer and uninstaller refuse while Tessaril runs: with a message that offers Retry, or,
; silent, by ending with status 2 and changing nothing.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP "Tessaril"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define INSTALLED_FILES "installed-files.txt"
!define STATUS_RUNNING 2
!include "${RUNNING_MARK_NSH}"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"

; Administrators are asked where to install; others install for themselves without asking.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP}"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run ${APP}"
!define MUI_FINISHPAGE_RUN_FUNCTION RunAsTheUser
!insertmacro MUI_PAGE_LICENSE "${DIST}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The running program holds its mark (a named mutex) in its session and in the global
; namespace; another user's mark may be there but closed to us, which says as much. A copy
; that holds no mark (0.1.0 held none) still has its program file open: Windows refuses to
; open it for writing with no sharing while any copy runs, whoever started it.
!macro RUNNING_CHECKS UN
Function ${UN}IsProgramOpen  ; path -> $0: 1 if the file is there and a running program holds it
    Exch $1
    Push $2
    StrCpy $0 0
    ${If} ${FileExists} "$1"
        ; GENERIC_WRITE, no sharing, OPEN_EXISTING
        System::Call 'kernel32::CreateFileW(w r1, i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p.r2 ?e'
        Pop $0  ; the last error
        ${If} $2 P= -1
            ${If} $0 = 32  ; ERROR_SHARING_VIOLATION
                StrCpy $0 1
            ${Else}
                StrCpy $0 0
            ${EndIf}
        ${Else}
            System::Call 'kernel32::CloseHandle(p r2)'
            StrCpy $0 0
        ${EndIf}
    ${EndIf}
    Pop $2
    Pop $1
FunctionEnd

Function ${UN}IsMarkHeld  ; namespace -> $0: 1 if a Tessaril holds its mark there
    Exch $1
    Push $2
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "$1${RUNNING_MARK}") p.r2 ?e'  ; SYNCHRONIZE
    Pop $0  ; the last error
    ${If} $2 P<> 0
        System::Call 'kernel32::CloseHandle(p r2)'
        StrCpy $0 1
    ${ElseIf} $0 = 5  ; ERROR_ACCESS_DENIED
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
    Pop $2
    Pop $1
FunctionEnd

; Offers Retry while Tessaril runs; Cancel, or a silent run, ends here with STATUS_RUNNING.
; A copy that holds the global mark and not this session's runs for another user: the message
; says so, since closing one's own windows does not end it.
Function ${UN}RefuseWhileRunning  ; what would be done ("installed", "uninstalled")
    Exch $3
    Push $0
    Push $4
    Push $5
    retry:
    StrCpy $5 ""  ; "other" when the copy found runs in another user's session
    Push "Local\"
    Call ${UN}IsMarkHeld
    ${If} $0 = 0
        Push "Global\"
        Call ${UN}IsMarkHeld
        ${If} $0 = 1
            StrCpy $5 "other"
        ${EndIf}
    ${EndIf}
    ${If} $0 = 0
        Push "$INSTDIR\tessaril.exe"
        Call ${UN}IsProgramOpen
    ${EndIf}
    ${If} $0 = 0
        ReadRegStr $4 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $4 != ""
            Push "$4\tessaril.exe"
            Call ${UN}IsProgramOpen
        ${EndIf}
    ${EndIf}
    ${If} $0 = 1
        ${If} $5 == "other"
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${APP} is running for another user of this computer, so it cannot be $3 now.$\r$\n$\r$\nThat user must close ${APP} or sign out; then choose Retry." /SD IDCANCEL IDRETRY retry
        ${Else}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${APP} is running, so it cannot be $3 now.$\r$\n$\r$\nClose every ${APP} window, then choose Retry." /SD IDCANCEL IDRETRY retry
        ${EndIf}
        SetErrorLevel ${STATUS_RUNNING}
        Quit
    ${EndIf}
    Pop $5
    Pop $4
    Pop $0
    Pop $3
FunctionEnd
!macroend
!insertmacro RUNNING_CHECKS ""
!insertmacro RUNNING_CHECKS "un."

; Removes what an installation in FOLDER listed as installed, its list, and the folders it
; made once they are empty; anything else in FOLDER stays.
!macro REMOVE_LISTED UN
Function ${UN}RemoveListed  ; FOLDER
    Exch $0
    Push $1
    Push $2
    Push $3
    ClearErrors
    FileOpen $1 "$0\${INSTALLED_FILES}" r
    ${IfNot} ${Errors}
        ${Do}
            ClearErrors
            FileRead $1 $2
            ${If} ${Errors}
                ${ExitDo}
            ${EndIf}
            ${Do}
                StrCpy $3 $2 1 -1
                ${If} $3 == "$\r"
                ${OrIf} $3 == "$\n"
                    StrCpy $2 $2 -1
                ${Else}
                    ${ExitDo}
                ${EndIf}
            ${Loop}
            ${If} $2 == ""
                ${Continue}
            ${EndIf}
            StrCpy $3 $2 1 -1  ; a folder's line ends in a backslash
            ${If} $3 == "\"
                RMDir "$0\$2"
            ${Else}
                Delete "$0\$2"
            ${EndIf}
        ${Loop}
        FileClose $1
        Delete "$0\${INSTALLED_FILES}"
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro REMOVE_LISTED ""
!insertmacro REMOVE_LISTED "un."

; Removes the installation that the list of installed programs names, in FOLDER, before this
; version's files go there, so that nothing it installed and this version does not ship stays
; behind. Versions before the list (0.1.0) have an uninstaller that names their own files: it
; is run in place for them.
Function RemovePrevious  ; FOLDER
    Exch $0
    Push $1
    ${If} ${FileExists} "$0\${INSTALLED_FILES}"
        Push $0
        Call RemoveListed
    ${ElseIf} ${FileExists} "$0\uninstall.exe"
        ExecWait '"$0\uninstall.exe" /S /$MultiUser.InstallMode _?=$0' $1
        ${If} $1 <> 0
            MessageBox MB_OK|MB_ICONSTOP "The ${APP} installed in $0 could not be removed (its uninstaller ended with status $1)." /SD IDOK
            SetErrorLevel $1
            Quit
        ${EndIf}
    ${EndIf}
    Delete "$0\uninstall.exe"
    Pop $1
    Pop $0
FunctionEnd

; The finish page's "Run Tessaril": an administrator's installer runs elevated in either mode
; (for everybody, or "Only for me"), and the program must not inherit that; the desktop's
; shell starts it as the user who is logged on, with that user's own rights.
Function RunAsTheUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\tessaril.exe"'
FunctionEnd

Function .onInit
    !insertmacro MULTIUSER_INIT
    Push "installed"
    Call RefuseWhileRunning
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
    Push "uninstalled"
    Call un.RefuseWhileRunning
FunctionEnd

Section "Tessaril"
    Push "installed"
    Call RefuseWhileRunning  ; it may have been started since the installer was
    ; The installation this one replaces, where the list of installed programs says; and one
    ; in the folder chosen now, if its entry in that list is gone but its own list is there.
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        Push $0
        Call RemovePrevious
        RMDir "$0"
    ${EndIf}
    Push $INSTDIR
    Call RemoveListed
    SetOutPath "$INSTDIR"
    File /r "${DIST}/*"
    File "/oname=${INSTALLED_FILES}" "${FILE_LIST}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\tessaril.exe" "" "$INSTDIR\tessaril.exe" 0
    CreateShortcut "$SMPROGRAMS\${APP} (What's playing).lnk" "$INSTDIR\tessaril.exe" "--playback" "$INSTDIR\tessaril.exe" 0
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tessaril.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${APP}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallMode" "$MultiUser.InstallMode"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there, and the folder if nothing else is left in it.
Section "Uninstall"
    Push "uninstalled"
    Call un.RefuseWhileRunning  ; it may have been started since the uninstaller was
    Delete "$SMPROGRAMS\${APP}.lnk"
    Delete "$SMPROGRAMS\${APP} (What's playing).lnk"
    Push $INSTDIR
    Call un.RemoveListed
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
