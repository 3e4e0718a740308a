' Divides a WAVE file in two through ClipwerkLib (register ClipwerkLib.dll first):
'     cscript //nologo divide.vbs SOURCE.wav LENGTH_MS FIRST.wav REST.wav
' FIRST.wav takes the first LENGTH_MS milliseconds, REST.wav the rest. The library takes absolute
' names only, so the names given are made absolute first. Exit status 0 when divided, else 1.
' The job's events reach the methods of a class instance while Wait delivers them: no polling.
Option Explicit

Dim args, files, clipwerk, source, lengthMs, first, rest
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

' One method per event, named as the events interface names them.
Class Events
    Public Sub FileDone(index)
        WScript.Echo "piece " & index & " done"
    End Sub
    Public Sub Stopped(index)
        WScript.Echo "stopped at piece " & index
    End Sub
    Public Sub Failed(code, index, description)
        WScript.Echo "failed: " & description
    End Sub
    Public Sub Finished()
    End Sub
End Class

' A failed call raises an error whose description names the cause.
Sub Fail(what)
    WScript.Echo what & " failed: " & Err.Description & " (0x" & Hex(Err.Number) & ")"
    WScript.Quit 1
End Sub

On Error Resume Next
Set clipwerk = CreateObject("ClipwerkLib.Clipwerk")
If Err.Number <> 0 Then Fail "CreateObject(""ClipwerkLib.Clipwerk"")"
clipwerk.SetHandler New Events
If Err.Number <> 0 Then Fail "SetHandler"
' Lists are automation arrays; a last length of 0 gives that piece the rest of the source.
clipwerk.InitMultiDivideWave source, 2, Array(first, rest), Array(lengthMs, 0)
If Err.Number <> 0 Then Fail "InitMultiDivideWave"
clipwerk.DoMultiDivide
If Err.Number <> 0 Then Fail "DoMultiDivide"
' Wait delivers the events until the job has ended (a negative time: no limit).
clipwerk.Wait -1
If Err.Number <> 0 Then Fail "Wait"
' State: 2 done, 3 stopped, 4 failed; LastFailure says why in one sentence.
If clipwerk.State <> 2 Then
    WScript.Echo "the divide did not finish: " & clipwerk.LastFailure
    WScript.Quit 1
End If
WScript.Echo "divided " & source & " into " & first & " and " & rest
WScript.Quit 0
