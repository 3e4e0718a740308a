' Divides a WAVE file in two through ClipwerkLib (register ClipwerkLib.dll first):
'     cscript //nologo divide.vbs SOURCE.wav LENGTH_MS FIRST.wav REST.wav
' FIRST.wav takes the first LENGTH_MS milliseconds, REST.wav the rest. The library takes absolute
' names only, so the names given are made absolute first. Exit status 0 when divided, else 1.
Option Explicit

Dim args, files, clipwerk, source, lengthMs, first, rest, percent
Set args = WScript.Arguments
If args.Count <> 4 Then
    WScript.Echo "usage: cscript //nologo divide.vbs SOURCE.wav LENGTH_MS FIRST.wav REST.wav"
    WScript.Quit 2
End If
Set files = CreateObject("Scripting.FileSystemObject")
source = files.GetAbsolutePathName(args(0))
lengthMs = CLng(args(1))
first = files.GetAbsolutePathName(args(2))
rest = files.GetAbsolutePathName(args(3))

' A failed call raises an error whose description names the cause.
Sub Fail(what)
    WScript.Echo what & " failed: " & Err.Description & " (0x" & Hex(Err.Number) & ")"
    WScript.Quit 1
End Sub

On Error Resume Next
Set clipwerk = CreateObject("ClipwerkLib.Clipwerk")
If Err.Number <> 0 Then Fail "CreateObject(""ClipwerkLib.Clipwerk"")"
' Lists are automation arrays; a last length of 0 gives that piece the rest of the source.
clipwerk.InitMultiDivideWave source, 2, Array(first, rest), Array(lengthMs, 0)
If Err.Number <> 0 Then Fail "InitMultiDivideWave"
clipwerk.DoMultiDivide
If Err.Number <> 0 Then Fail "DoMultiDivide"
' The progress is written into the variable, 0 to 100; a job that failed raises an error here.
Do
    percent = 0
    clipwerk.GetCurrentProgress percent
    If Err.Number <> 0 Then Fail "the divide"
Loop Until percent = 100
WScript.Echo "divided " & source & " into " & first & " and " & rest
WScript.Quit 0
