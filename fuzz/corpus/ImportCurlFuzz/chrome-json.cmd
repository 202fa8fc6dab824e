curl ^"https://api.example.com/v1/items?id=7^" ^
  -H ^"accept: application/json, text/plain, */*^" ^
  -H ^"content-type: application/json;charset=UTF-8^" ^
  -H ^"x-requested-with: XMLHttpRequest^" ^
  -H ^"user-agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36^" ^
  --data-raw ^"^{^\^"name^\^":^\^"O'Brien^\^",^\^"note^\^":^\^"50^% off^!^\^",^\^"tags^\^":^[^\^"a^\^",^\^"b^\^"^]^}^"
