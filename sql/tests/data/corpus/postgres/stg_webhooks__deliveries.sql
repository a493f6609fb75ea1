/* Webhook deliveries: keep the rows whose payload is a JSON object, and spread the
   object into typed columns.
   /* The provider sometimes sends arrays; those go to stg_webhooks__rejected. */
*/
with raw as (
    select
        delivery_id,
        received_at,
        body
    from __ref('raw_webhook_deliveries')
    where body is json object with unique keys
),

rejected_shapes as (
    select
        delivery_id,
        case
            when body is not json then 'not_json'
            when body is json array then 'array'
            when body is json scalar then 'scalar'
            else 'duplicate_keys'
        end as rejection_reason
    from __ref('raw_webhook_deliveries')
    where body is not json object with unique keys
),

typed as (
    select
        raw.delivery_id,
        raw.received_at,
        payload.event_id,
        payload.event_type,
        payload.amount_cents,
        payload.occurred_at,
        payload.tags
    from raw
    cross join lateral jsonb_to_record(raw.body::jsonb)
        as payload(event_id uuid, event_type text, amount_cents bigint, occurred_at timestamp with time zone, tags text[])
)

select
    typed.*,
    typed.amount_cents / 100.0 as amount,
    (select count(*) from rejected_shapes) as rejected_in_batch
from typed
where typed.occurred_at >= now() - interval '30 days'
