-- Normalised document paths; ESCAPE '\' keeps underscores literal.
select
    d.document_id,
    replace(d.file_path, '\', '/') as file_path,
    regexp_replace(d.file_name, '\s+', ' ', 'g') as file_name,
    d.meta #>> '{owner,name}' as owner_name,
    d.meta #> '{tags}' as tags,
    d.meta #- '{internal}' as public_meta
from __ref('raw_documents') d
where d.file_name like 'draft\_%' escape '\'
  and d.deleted_at is null
order by d.document_id using <
offset 10 rows fetch next 50 rows only
