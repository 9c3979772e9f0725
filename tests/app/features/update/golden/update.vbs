Set shell = CreateObject("WScript.Shell")
shell.Run "cmd /c ""C:/Apps/Tavrel/_korvane_update_1700000000000.bat""", 0, False
Set fso = CreateObject("Scripting.FileSystemObject")
fso.DeleteFile WScript.ScriptFullName, True
