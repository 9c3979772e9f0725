@echo off
setlocal
set "PID=5120"
set "SRC=C:/Apps/Tavrel/_update_staging"
set "DST=C:/Apps/Tavrel"
set "EXE=korvane_tavrel.exe"
:wait
tasklist /FI "PID eq %PID%" | find "%PID%" >nul
if not errorlevel 1 (
  timeout /T 1 /NOBREAK >nul
  goto wait
)
xcopy "%SRC%\*" "%DST%\" /E /H /C /I /Y >nul
start "" "%DST%\%EXE%"
rmdir /S /Q "%SRC%"
del "%~f0"
