select
    note_id,
    replace(body, E'\r\n', E'\n') as body,
    regexp_replace(body, '\s+', ' ', 'g') as body_single_line,
    $$It's a "quoted" note$$ as sample_text,
    $tag$contains $$ inside$tag$ as tagged_text,
    U&'\0041\0042' as unicode_text,
    B'1010' as bit_flags,
    X'1F' as hex_flags,
    'O''Reilly' as escaped_name,
    length(body) > 1000 as is_long,
    position('TODO' in body) > 0 as has_todo,
    substring(body from 1 for 200) as preview,
    substring(body from '#(\w+)') as first_hashtag,
    trim(both ' ' from title) as title,
    overlay_title
from __source('legacy', 'notes')
where body is not null and body <> ''
