' A VBScript client of the object's events: a class instance handed to SetHandler has its method
' of each event called while Wait delivers them, no polling. A divide into three pieces and a
' combine of them, a failure told in the library's words, and the next divide prepared and
' started in the finish event, twenty times in twenty. Run by cscript with the folder that holds
' source.wav (3 s of 8 kHz mono audio, 24000 frames):
'     cscript //nologo clipwerk_events_test.vbs <folder>
' The script quits with the number of the first step that failed, 0 when all passed.
Option Explicit
On Error Resume Next

Dim stepNo, ok, folder, obj, handler, ended, fso
stepNo = 0

Sub Expect(passed, what)
    Dim number, description
    number = Err.Number
    description = Err.Description
    On Error Resume Next
    stepNo = stepNo + 1
    If number <> 0 Then
        WScript.Echo "step " & stepNo & " (" & what & "): error 0x" & Hex(number) & " " & description
        WScript.Quit stepNo
    End If
    If passed <> True Then
        WScript.Echo "step " & stepNo & " (" & what & "): wrong result"
        WScript.Quit stepNo
    End If
    WScript.Echo "step " & stepNo & " (" & what & "): ok"
End Sub

' The handler: one method per event, its name as the events interface has it.
Class Events
    ' One a line: Wine's VBScript takes no list of class members.
    Public Heard
    Public Results
    Public Remaining

    Private Sub Class_Initialize()
        Heard = "": Results = "": Remaining = 0
    End Sub

    Public Sub FileDone(index)
        Heard = Heard & "FileDone " & index & ";"
    End Sub

    Public Sub Stopped(index)
        Heard = Heard & "Stopped " & index & ";"
    End Sub

    Public Sub Failed(code, index, description)
        Heard = Heard & "Failed " & code & " " & index & " " & description & ";"
    End Sub

    ' The next job at once: the end is told only once a preparation is taken.
    Public Sub Finished()
        On Error Resume Next
        Heard = Heard & "Finished;"
        If Remaining > 0 Then
            Remaining = Remaining - 1
            Err.Clear
            obj.InitDivideFrames folder & "\source.wav", Array(folder & "\n1.wav", _
                folder & "\n2.wav"), Array(8000, 0)
            Results = Results & Hex(Err.Number) & ";"
            Err.Clear
            obj.DoDivide
            Results = Results & Hex(Err.Number) & ";"
        End If
    End Sub
End Class

Function Repeated(text, count)
    Dim i
    Repeated = ""
    For i = 1 To count
        Repeated = Repeated & text
    Next
End Function

folder = "": folder = WScript.Arguments(0)
Expect folder <> "", "the folder argument"
Set fso = CreateObject("Scripting.FileSystemObject")
Set obj = Nothing
Set obj = CreateObject("ClipwerkLib.Clipwerk")
ok = False: ok = IsObject(obj)
Expect ok, "CreateObject by ProgID"
obj.SetAutoStopDiskRemainSize 0
Set handler = New Events
obj.SetHandler handler
Expect True, "SetHandler with a class instance"
ended = obj.Wait(0)
Expect ended = True, "Wait without a job"

obj.InitDivideFrames folder & "\source.wav", Array(folder & "\p1.wav", folder & "\p2.wav", _
    folder & "\p3.wav"), Array(8000, 8000, 0)
Expect True, "InitDivideFrames"
obj.DoDivide
Expect True, "DoDivide"
ended = obj.Wait(60000)
Expect ended = True, "Wait until the divide has ended"
Expect handler.Heard = "FileDone 1;FileDone 2;FileDone 3;Finished;", "the divide's events: " & _
    handler.Heard

handler.Heard = ""
obj.InitMultiCombineWave Array(folder & "\p1.wav", folder & "\p2.wav", folder & "\p3.wav"), 3, _
    folder & "\combined.wav"
Expect True, "InitMultiCombineWave"
obj.DoMultiCombine
Expect True, "DoMultiCombine"
ended = obj.Wait(60000)
Expect ended = True, "Wait until the combine has ended"
Expect handler.Heard = "Finished;", "the combine's events: " & handler.Heard

' The second piece's folder goes between the preparation and the start.
handler.Heard = ""
fso.CreateFolder folder & "\gone"
obj.InitDivideFrames folder & "\source.wav", Array(folder & "\f1.wav", folder & _
    "\gone\f2.wav"), Array(8000, 0)
Expect True, "InitDivideFrames into a folder"
fso.DeleteFolder folder & "\gone"
obj.DoDivide
ended = obj.Wait(60000)
Expect ended = True, "Wait until the failed divide has ended"
ok = False
ok = (InStr(handler.Heard, "FileDone 1;Failed 2 2 ") = 1 And InStr(handler.Heard, "f2.wav") > 0 _
      And Right(handler.Heard, 9) = "Finished;")
Expect ok, "the failure in the library's words: " & handler.Heard

handler.Heard = ""
handler.Remaining = 20
obj.InitDivideFrames folder & "\source.wav", Array(folder & "\n1.wav", folder & "\n2.wav"), _
    Array(8000, 0)
obj.DoDivide
Expect True, "the first of the chained divides"
ended = obj.Wait(120000)
Expect ended = True, "Wait until the last chained divide has ended"
Expect handler.Results = Repeated("0;0;", 20), "each next divide taken in the finish event: " & _
    handler.Results
Expect handler.Heard = Repeated("FileDone 1;FileDone 2;Finished;", 21), "every chained divide told"

obj.SetHandler Nothing
Expect True, "the handler removed"
Set obj = Nothing
Expect True, "the object released"
WScript.Echo "all " & stepNo & " steps passed"
WScript.Quit 0
